// Scripts written for the Object Pascal run-time library get the results that library gives:
// each expected text is what a compiled Object Pascal program doing the same prints.
#include "ProgramCase.h"

namespace {

// Pins down how the script run-time library treats edge cases: list splitting and quoting,
// formatting, number and date parsing, default arguments, array copies and printed booleans. There
// is no test body here; the table is handed to the Programs fixture, whose body compiles, runs and
// compares a row. Several scripts route their inputs through a small helper that catches the
// exception and prints a class name or the word invalid, so one refused input costs one output
// line and the run goes on to the next.
const ProgramCase kRunTimeLibrary[] = {
    {"CommaTextAndDelimitedTextSplit",
     R"(uses Classes;
var s: TStringList;
procedure Show(const text: string; comma: Boolean);
var k: Integer;
begin
  if comma then s.CommaText := text else s.DelimitedText := text;
  Write(s.Count, ':');
  for k := 0 to s.Count - 1 do Write(' [', s[k], ']');
  WriteLn;
end;
begin
  s := TStringList.Create;
  Show('abc def ghi', True);
  Show(' a , b ,c ', True);
  Show('a,"b c",d', True);
  Show('"a""b" c', True);
  Show('"x y"z w', True);
  Show('a,,b', True);
  Show('a, ,b', True);
  Show('a,', True);
  Show(',', True);
  Show('', True);
  Show('  ', True);
  Show('a;b'#9'c', True);
  Show('"unterminated', True);
  s.Delimiter := ';';
  WriteLn(s.StrictDelimiter);
  Show('x;y z;"q;r"', False);
  Show('a; ;b', False);
  Show('a;  ', False);
  s.StrictDelimiter := True;
  Show('x;y z;"q;r"; w ', False);
  Show('a;;b;', False);
  Show(';', False);
  Show(' ', False);
  s.StrictDelimiter := False;
  s.QuoteChar := '''';
  Show('''a b'';c', False);
  Show('''a b'',"c d";e', True);
  WriteLn(s.Delimiter, s.QuoteChar);
  s.Free;
end.)",
     "3: [abc] [def] [ghi]\n"
     "3: [a] [b] [c]\n"
     "3: [a] [b c] [d]\n"
     "2: [a\"b] [c]\n"
     "3: [x y] [z] [w]\n"
     "3: [a] [] [b]\n"
     "3: [a] [] [b]\n"
     "2: [a] []\n"
     "2: [] []\n"
     "0:\n"
     "0:\n"
     "2: [a;b] [c]\n"
     "1: [unterminated]\n"
     "FALSE\n"
     "4: [x] [y] [z] [q;r]\n"
     "3: [a] [] [b]\n"
     "2: [a] []\n"
     "4: [x] [y z] [q;r] [ w ]\n"
     "4: [a] [] [b] []\n"
     "2: [] []\n"
     "1: [ ]\n"
     "2: [a b] [c]\n"
     "4: ['a] [b'] [c d] [;e]\n"
     ";'\n"},
    {"DelimitedTextQuotesWhatNeedsQuoting",
     R"(uses Classes;
var s: TStringList;
begin
  s := TStringList.Create;
  s.Add('a b'); s.Add(''); s.Add('c"d'); s.Add('e;f'); s.Add('g,h'); s.Add('i''j'); s.Add('k'#9'l');
  WriteLn(s.CommaText);
  s.Delimiter := ';';
  s.QuoteChar := '''';
  WriteLn(s.DelimitedText);
  WriteLn(s.CommaText);
  s.StrictDelimiter := True;
  WriteLn(s.DelimitedText);
  WriteLn(s.CommaText);
  s.Clear;
  s.Add('');
  WriteLn(s.DelimitedText, ' ', s.CommaText);
  s.Clear;
  WriteLn('[', s.CommaText, ']');
  s.Add('x');
  s.CommaText := s.CommaText;
  WriteLn(s.Count, ' ', s[0]);
  s.Free;
end.)",
     "\"a b\",,\"c\"\"d\",e;f,\"g,h\",i'j,\"k\tl\"\n"
     "'a b';;c\"d;'e;f';g,h;'i''j';'k\tl'\n"
     "\"a b\",,\"c\"\"d\",e;f,\"g,h\",i'j,\"k\tl\"\n"
     "a b;;c\"d;'e;f';g,h;'i''j';k\tl\n"
     "\"a b\",,\"c\"\"d\",e;f,\"g,h\",i'j,\"k\tl\"\n"
     "'' \"\"\n"
     "[]\n"
     "1 x\n"},
    {"FmtConstructorsFormatTheirArguments",
     R"(uses SysUtils;
procedure Fail(code: Integer);
begin
  case code of
    1: raise Exception.CreateFmt('%d items in %s', [3, 'box']);
    2: raise EDivByZero.CreateFmt('bad %s', ['x']);
    3: raise ERangeError.CreateFmt('%d..%d', [1, 10]);
    4: raise Exception.CreateFmt('%d', ['x']);
  end;
end;
var i: Integer;
begin
  for i := 1 to 4 do
    try
      Fail(i);
    except
      on E: EConvertError do WriteLn(E.ClassName);
      on E: Exception do WriteLn(E.ClassName, ': ', E.Message);
    end;
end.)",
     "Exception: 3 items in box\n"
     "EDivByZero: bad x\n"
     "ERangeError: 1..10\n"
     "EConvertError\n"},
    {"FormatTakesWidthAndPrecisionFromArguments",
     R"(uses SysUtils;
procedure T(const f: string; const a: array of const);
begin
  try
    WriteLn(Format(f, a), '|');
  except
    on E: Exception do WriteLn(E.ClassName);
  end;
end;
begin
  T('%*d', [4, 7]);
  T('%-*d', [4, 7]);
  T('%.*f', [2, 3.14159]);
  T('%*.*f', [8, 2, 3.14159]);
  T('%*x', [6, 255]);
  T('%.*s', [2, 'abcdef']);
  T('%*d %d', [3, 1, 2]);
  T('%0:*d', [3, 5]);
  T('%1:*d', [5, 3, 9]);
  T('%*:s', [1, 'a', 'b']);
  T('%*d', [4]);
  T('%*d', ['x', 4]);
  T('%d', ['x']);
  T('%x', [True]);
end.)",
     "   7|\n"
     "7   |\n"
     "3.14|\n"
     "    3.14|\n"
     "    FF|\n"
     "ab|\n"
     "  1 2|\n"
     "  5|\n"
     "  9|\n"
     "a|\n"
     "EConvertError\n"
     "EConvertError\n"
     "EConvertError\n"
     "EConvertError\n"},
    {"FormatDateTimeTwelveHourClock",
     R"(uses SysUtils;
procedure T(h, m: Word; const f: string);
begin
  WriteLn(FormatDateTime(f, EncodeDate(2024, 2, 29) + EncodeTime(h, m, 5, 0)));
end;
begin
  T(15, 4, 'h:nn am/pm');
  T(15, 4, 'hh:nn AM/PM');
  T(15, 4, 'h:nn Am/Pm');
  T(15, 4, 'h:nn a/p');
  T(9, 30, 'h:nn A/P');
  T(9, 30, 'hh:nn ampm');
  T(15, 4, 'h ampm');
  T(0, 4, 'h:nn am/pm');
  T(12, 0, 'h:nn am/pm');
  T(15, 4, 'h:mm:ss am/pm');
  T(15, 4, 'am/pm h');
  T(15, 4, 'h d am/pm');
  T(15, 4, 'h "am/pm"');
  T(15, 4, 'h:nn');
end.)",
     "3:04 pm\n"
     "03:04 PM\n"
     "3:04 Pm\n"
     "3:04 p\n"
     "9:30 A\n"
     "09:30 AM\n"
     "3 PM\n"
     "12:04 am\n"
     "12:00 pm\n"
     "3:04:05 pm\n"
     "pm 3\n"
     "3 29 pm\n"
     "15 am/pm\n"
     "15:04\n"},
    {"StrToRoutinesRefuseWhatFollowsTheNumber",
     R"(uses SysUtils;
type TKind = (kInt, kInt64, kFloat, kBool);
procedure T(kind: TKind; const s: string);
begin
  try
    case kind of
      kInt: WriteLn(StrToInt(s));
      kInt64: WriteLn(StrToInt64(s));
      kFloat: WriteLn(FloatToStr(StrToFloat(s)));
      kBool: WriteLn(StrToBool(s));
    end;
  except
    on E: EConvertError do WriteLn('invalid');
  end;
end;
begin
  T(kInt, ' 7'); T(kInt, '7 '); T(kInt, '7x'); T(kInt, ' '); T(kInt, '- 5'); T(kInt, ' -5'); T(kInt, '$1F');
  WriteLn(StrToIntDef('7 ', -1), ' ', StrToIntDef(' 7', -1), ' ', StrToInt64Def('8 ', -1));
  T(kInt64, '9223372036854775807'); T(kInt64, '9223372036854775808'); T(kInt64, '-9223372036854775808'); T(kInt64, '1 ');
  T(kInt64, '$7FFFFFFFFFFFFFFF'); T(kInt64, '$80000000000000000'); T(kInt64, '99999999999999999999');
  T(kFloat, ' 2.5'); T(kFloat, '2.5 '); T(kFloat, '2.5x');
  T(kBool, 'true'); T(kBool, 'true '); T(kBool, ' 1'); T(kBool, '0 '); T(kBool, 'x');
end.)",
     "7\n"
     "invalid\n"
     "invalid\n"
     "invalid\n"
     "invalid\n"
     "-5\n"
     "31\n"
     "-1 7 -1\n"
     "9223372036854775807\n"
     "invalid\n"
     "-9223372036854775808\n"
     "invalid\n"
     "9223372036854775807\n"
     "invalid\n"
     "invalid\n"
     "2.5\n"
     "2.5\n"
     "invalid\n"
     "TRUE\n"
     "invalid\n"
     "TRUE\n"
     "FALSE\n"
     "invalid\n"},
    {"StrToDateTimeRefusesWhatFollowsTheDate",
     R"(uses SysUtils;
procedure D(const s: string);
begin
  try
    WriteLn(FormatDateTime('yyyy-mm-dd hh:nn:ss', StrToDateTime(s)));
  except
    on E: EConvertError do WriteLn('invalid');
  end;
end;
begin
  D('2023-07-04'); D('2023-07-04 '); D('2023-07-04x'); D('2023-07-04 10:00'); D('2023-07-04 10:00:05 '); D('2023-07-04 10:00x'); D('2023-07-04 10');
end.)",
     "2023-07-04 00:00:00\n"
     "2023-07-04 00:00:00\n"
     "invalid\n"
     "2023-07-04 10:00:00\n"
     "2023-07-04 10:00:05\n"
     "invalid\n"
     "invalid\n"},
    {"DefaultParameterValues",
     R"(procedure P(n: Integer = 1; const s: string = 'default');
begin
  WriteLn(n, ' ', s);
end;
function F(a: Integer; b: Integer = 10; c: Double = 0.5): Double;
begin
  Result := a + b + c;
end;
function G(n: Integer = 2): Integer;
begin
  Result := n * 10;
end;
procedure Q(c: Char = 'z'; b: Boolean = True; o: TObject = nil); forward;
procedure Q(c: Char; b: Boolean; o: TObject);
begin
  WriteLn(c, ' ', b, ' ', o = nil);
end;
begin
  P; P(5); P(6, 'x');
  WriteLn(F(1):0:1, ' ', F(1, 2):0:1, ' ', F(1, 2, 3):0:1);
  WriteLn(G, ' ', G(), ' ', G(3));
  Q; Q('a', False);
end.)",
     "1 default\n"
     "5 default\n"
     "6 x\n"
     "11.5 3.5 6.0\n"
     "20 20 30\n"
     "z TRUE TRUE\n"
     "a FALSE TRUE\n"},
    {"CopyOfDynamicArrays",
     R"(type
  TPoint = record X, Y: Integer; end;
var a, b: array of Integer; i: Integer; p, q: array of TPoint;
begin
  SetLength(a, 5);
  for i := 0 to 4 do a[i] := i * 10;
  b := Copy(a);
  b[0] := 99;
  WriteLn(a[0], ' ', Length(b), ' ', b[0], ' ', b[4]);
  b := Copy(a, 1, 2);
  WriteLn(Length(b), ' ', b[0], ' ', b[1]);
  b := Copy(a, 3, 100);
  WriteLn(Length(b), ' ', b[0]);
  b := Copy(a, 2);
  WriteLn(Length(b), ' ', b[0]);
  WriteLn(Length(Copy(a, 7, 2)), ' ', Length(Copy(a, 1, -1)), ' ', Length(Copy(a, -1, 2)));
  SetLength(p, 1);
  p[0].X := 1;
  q := Copy(p);
  q[0].X := 2;
  WriteLn(p[0].X, ' ', q[0].X);
end.)",
     "0 5 99 40\n"
     "2 10 20\n"
     "2 30\n"
     "3 20\n"
     "0 0 1\n"
     "1 2\n"},
    {"BooleansAreWrittenInCapitals",
     R"(uses Variants;
var b: Boolean; v: Variant;
begin
  b := False;
  v := True;
  WriteLn(b, ' ', not b, ' ', 1 < 2, ' ', v);
  WriteLn(b:7, '|', True:2, '|');
  Write(True);
  WriteLn;
end.)",
     "FALSE TRUE TRUE True\n"
     "  FALSE|TRUE|\n"
     "TRUE\n"},
};

// Adds this table to the Programs suite under its own prefix, which must differ from the prefix
// used for the other table. The TEST_P body has to be linked into the same binary; without it
// GoogleTest has nothing to run for these rows. Row names become the last part of the test name,
// so they must be unique here and hold no spaces or punctuation. A name that also occurs in the
// other table is no clash, because the prefix keeps the two apart.
INSTANTIATE_TEST_SUITE_P(RunTimeLibrary, Programs, ::testing::ValuesIn(kRunTimeLibrary),
                         [](const ::testing::TestParamInfo<ProgramCase>& i) { return std::string(i.param.name); });

}  // namespace
