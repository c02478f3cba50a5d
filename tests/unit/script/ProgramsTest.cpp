// Small programs whose printed output is compared with the expected text.
#include "ProgramCase.h"

namespace {

// Runs a table of small Pascal programs through the script engine and compares the text they print
// with a fixed string. A row gives a test name, a source and the expected output. The
// parameterized body takes one row, has RunProgram compile and execute it in a new engine, and
// checks the result in the order compile, run, output. The final statement turns the rows into
// named tests. Rows share no script state, so they can be added, removed or reordered freely.
const ProgramCase kPrograms[] = {
    {"Recursion",
     R"(program R;
function Fib(n: Integer): Integer;
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;
function Fact(n: Int64): Int64;
begin
  if n <= 1 then Fact := 1 else Fact := n * Fact(n - 1);
end;
procedure Hanoi(n: Integer; a, b, c: Char; var moves: Integer);
begin
  if n = 0 then Exit;
  Hanoi(n - 1, a, c, b, moves);
  Inc(moves);
  Hanoi(n - 1, c, b, a, moves);
end;
var m: Integer;
begin
  WriteLn(Fib(20));
  WriteLn(Fact(20));
  m := 0;
  Hanoi(10, 'A', 'B', 'C', m);
  WriteLn(m);
end.)",
     "6765\n2432902008176640000\n1023\n"},
    {"StringsAndIndexing",
     R"(var s, t: string; i: Integer; c: Char;
begin
  s := 'Hello, World';
  WriteLn(Length(s), ' ', UpperCase(s), ' ', LowerCase(s));
  WriteLn(Copy(s, 8, 5), '|', Pos('World', s), '|', Pos('xyz', s));
  t := '';
  for i := Length(s) downto 1 do t := t + s[i];
  WriteLn(t);
  s[1] := 'J';
  WriteLn(s);
  Delete(s, 1, 7);
  Insert('>> ', s, 1);
  WriteLn(s);
  WriteLn('[', Trim('  a b  '), ']', '[', TrimLeft('  x'), ']', '[', TrimRight('y  '), ']');
  WriteLn(StringReplace('a-b-c', '-', '+', [rfReplaceAll]), ' ', StringReplace('a-b-c', '-', '+', []));
  WriteLn(StringReplace('Abc abc', 'ABC', 'x', [rfReplaceAll, rfIgnoreCase]));
  WriteLn(QuotedStr('it''s'));
  c := 'a';
  Inc(c);
  WriteLn(c, Ord(c), Chr(65), UpCase('q'));
  WriteLn(IntToStr(-12) + '/' + IntToHex(255, 4) + '/' + StringOfChar('*', 3));
  WriteLn(StrToInt('  42') + 1, ' ', StrToIntDef('x', -1), ' ', StrToIntDef('$1F', 0));
  WriteLn(CompareText('abc', 'ABC'), ' ', SameText('Abc', 'aBC'), ' ', 'abc' < 'abd');
end.)",
     "12 HELLO, WORLD hello, world\nWorld|8|0\ndlroW ,olleH\nJello, World\n>> World\n[a b][x][y]\na+b+c a+b-c\nx x\n'it''s'\nb98AQ\n-12/00FF/***\n43 -1 31\n0 TRUE TRUE\n"},
    {"FormatAndNumbers",
     R"(var d: Double; n: Integer;
begin
  WriteLn(Format('%d|%5d|%-5d|%.3d|%x|%s|%8.2f|%e', [42, 42, 42, 7, 255, 'txt', 3.14159, 1234.5]));
  WriteLn(Format('%n|%.1f|%%', [1234567.891, 2.26]), Format(' %1:s %0:s', ['a', 'b']));
  WriteLn(Format('%s and %s', ['a', 'b']));
  d := 10 / 4;
  WriteLn(FloatToStr(d), ' ', FloatToStr(1/3), ' ', FloatToStr(100), ' ', FloatToStr(1.5e20));
  WriteLn(Round(2.5), ' ', Round(3.5), ' ', Round(-2.5), ' ', Trunc(-2.7), ' ', Abs(-5), ' ', Abs(-2.5));
  WriteLn(7 div 2, ' ', -7 div 2, ' ', 7 mod 3, ' ', -7 mod 3, ' ', 1 shl 10, ' ', 1024 shr 3);
  WriteLn(StrToFloat('2.5') * 2:0:2, ' ', FormatFloat('0.00', 3.14159), ' ', FormatFloat('#,##0.0', 1234567.25));
  n := MaxInt;
  n := n + 1;
  WriteLn(n);
  WriteLn(Sqrt(16):0:1, ' ', Power(2, 10):0:0, ' ', Max(3, 9), ' ', Min(2.5, 1.5):0:1);
end.)",
     "42|   42|42   |007|FF|txt|    3.14|1.23450000000000E+003\n1,234,567.89|2.3|% b a\na and b\n2.5 0.333333333333333 100 1.5E20\n2 4 -2 -2 5 2.5\n3 -3 1 -1 1024 128\n5.00 3.14 1,234,567.3\n-2147483648\n4.0 1024 9 1.5\n"},
    {"Records",
     R"(type
  TPoint = record
    X, Y: Integer;
  end;
  TLine = record
    A, B: TPoint;
    Name: string;
  end;
var p, q: TPoint; l: TLine;
procedure Move(var pt: TPoint; dx: Integer);
begin
  pt.X := pt.X + dx;
end;
function Sum(pt: TPoint): Integer;
begin
  pt.X := 1000;
  Result := pt.X + pt.Y;
end;
begin
  p.X := 1; p.Y := 2;
  q := p;
  q.X := 10;
  WriteLn(p.X, ' ', q.X);
  Move(p, 5);
  WriteLn(p.X, ' ', Sum(p), ' ', p.X);
  l.A := p; l.B.X := 7; l.Name := 'line';
  with l do
  begin
    B.Y := 8;
    WriteLn(Name, ' ', A.X, ' ', B.X, ' ', B.Y);
  end;
  with l.A do X := 99;
  WriteLn(l.A.X, ' ', p.X);
end.)",
     "1 10\n6 1002 6\nline 6 7 8\n99 6\n"},
    {"Arrays",
     R"(type TGrid = array[1..3, 1..3] of Integer;
var a: array[0..4] of Integer; d, e: array of string; g: TGrid; i, j, s: Integer;
    w: array['a'..'c'] of Integer;
function Total(const v: array of Integer): Integer;
var k: Integer;
begin
  Result := 0;
  for k := Low(v) to High(v) do Result := Result + v[k];
end;
begin
  for i := Low(a) to High(a) do a[i] := i * i;
  WriteLn(a[4], ' ', Length(a), ' ', Low(a), ' ', High(a));
  SetLength(d, 3);
  d[0] := 'x'; d[2] := 'z';
  WriteLn(Length(d), ' [', d[1], '] ', d[2]);
  e := d;
  e[0] := 'shared';
  WriteLn(d[0]);
  SetLength(d, 5);
  WriteLn(Length(d), ' ', High(d), ' ', d[0]);
  for i := 1 to 3 do for j := 1 to 3 do g[i, j] := i * 10 + j;
  s := 0;
  for i := 1 to 3 do s := s + g[i][i];
  WriteLn(g[2, 3], ' ', s);
  WriteLn(Total([1, 2, 3, 4]), ' ', Total(a));
  w['b'] := 5;
  WriteLn(w['b'], ' ', Low(w), High(w));
end.)",
     "16 5 0 4\n3 [] z\nshared\n5 4 shared\n23 66\n10 30\n5 ac\n"},
    {"ClassesOfTheImports",
     R"(uses Classes, SysUtils;
var sl: TStringList; l: TList; i: Integer; ms: TMemoryStream; buf: string;
begin
  sl := TStringList.Create;
  try
    sl.Add('banana');
    sl.Add('apple');
    sl.Add('cherry');
    WriteLn(sl.Count, ' ', sl[0], ' ', sl.IndexOf('APPLE'));
    sl.Sort;
    WriteLn(sl.CommaText);
    sl.Values['key'] := 'value';
    WriteLn(sl.Values['key'], ' ', sl.Names[3], ' ', sl.Count);
    sl.Text := 'one' + #13#10 + 'two words' + #13#10;
    WriteLn(sl.Count, ' ', sl.Strings[1], ' ', sl.CommaText);
    sl.CommaText := 'a,"b c",d';
    WriteLn(sl.Count, ' ', sl[1]);
    sl.Delimiter := ';';
    sl.DelimitedText := 'x;y;z';
    WriteLn(sl.Count, ' ', sl[2]);
    sl.Delete(0);
    sl.Insert(0, 'first');
    WriteLn(sl.Text);
  finally
    sl.Free;
  end;
  l := TList.Create;
  for i := 1 to 5 do l.Add(i * 2);
  l.Delete(0);
  WriteLn(l.Count, ' ', l[0], ' ', l.Items[3], ' ', l.IndexOf(6));
  l.Free;
  ms := TMemoryStream.Create;
  ms.Write('hello stream', 12);
  ms.Position := 6;
  ms.Read(buf, 100);
  WriteLn(ms.Size, ' ', buf);
  ms.Free;
end.)",
     "3 banana 1\napple,banana,cherry\nvalue key 4\n2 two words one,\"two words\"\n3 b c\n3 z\nfirst\r\ny\r\nz\r\n\n4 4 10 1\n12 stream\n"},
    {"Exceptions",
     R"(uses SysUtils;
var i: Integer;
procedure Fails(code: Integer);
begin
  case code of
    1: raise Exception.Create('plain');
    2: raise EConvertError.Create('conversion');
    3: i := StrToInt('abc');
    4: i := 10 div (code - 4);
  end;
end;
begin
  for i := 1 to 4 do
  try
    Fails(i);
  except
    on E: EConvertError do WriteLn('convert: ', E.Message);
    on E: Exception do WriteLn(E.ClassName, ': ', E.Message);
  end;
  try
    try
      raise Exception.Create('inner');
    finally
      WriteLn('finally runs');
    end;
  except
    on E: Exception do WriteLn('caught ', E.Message);
  end;
  try
    try
      Fails(1);
    except
      WriteLn('handled once');
      raise;
    end;
  except
    on E: Exception do WriteLn('re-raised ', E.Message);
  end;
  try
    Fails(2);
  except
    WriteLn('bare except');
  end;
end.)",
     "Exception: plain\nconvert: conversion\nconvert: 'abc' is not a valid integer value\nEDivByZero: Division by zero\nfinally runs\ncaught inner\nhandled once\nre-raised plain\nbare except\n"},
    {"CaseOnStringsAndOrdinals",
     R"(type TColor = (clRed, clGreen, clBlue);
function Kind(const s: string): string;
begin
  case LowerCase(s) of
    'apple', 'pear': Result := 'fruit';
    'carrot': Result := 'vegetable';
  else
    Result := 'unknown';
  end;
end;
var i: Integer; c: TColor; ch: Char;
begin
  WriteLn(Kind('Apple'), ' ', Kind('carrot'), ' ', Kind('stone'));
  for i := 0 to 11 do
    case i of
      0: Write('zero ');
      1..3: Write('small ');
      4, 6, 8: Write('even ');
    else
      Write('. ');
    end;
  WriteLn;
  c := clGreen;
  case c of
    clRed: WriteLn('red');
    clGreen: WriteLn('green ', Ord(c));
  end;
  for ch := 'a' to 'c' do
    case ch of 'a'..'b': Write('ab'); else Write('other'); end;
  WriteLn;
end.)",
     "fruit vegetable unknown\nzero small small small even . even . even . . . \ngreen 1\nababother\n"},
    {"ControlFlowAndNesting",
     R"(const Limit = 10; Greeting = 'hi' + '!';
var i, n, total: Integer;
function Outer(x: Integer): Integer;
var base: Integer;
  function Inner(y: Integer): Integer;
  begin
    Inner := base + y;
  end;
begin
  base := 100;
  Result := Inner(x) + Inner(1);
end;
function IsEven(n: Integer): Boolean; forward;
function IsOdd(n: Integer): Boolean;
begin
  if n = 0 then Result := False else Result := IsEven(n - 1);
end;
function IsEven(n: Integer): Boolean;
begin
  if n = 0 then Result := True else Result := IsOdd(n - 1);
end;
function FirstOver(limit: Integer): Integer;
var k: Integer;
begin
  Result := -1;
  for k := 1 to 1000 do
    if k * k > limit then
    begin
      Result := k;
      Exit;
    end;
end;
begin
  WriteLn(Greeting, ' ', Outer(5));
  WriteLn(IsEven(10), ' ', IsOdd(7), ' ', FirstOver(50));
  total := 0;
  for i := 1 to Limit do
  begin
    if i mod 2 = 0 then Continue;
    if i > 7 then Break;
    total := total + i;
  end;
  WriteLn(total);
  n := 0;
  repeat Inc(n, 3) until n > 10;
  WriteLn(n);
  n := 1;
  while True do begin n := n * 2; if n > 100 then Break; end;
  WriteLn(n);
  if (n > 0) or (10 div (n - n) = 0) then WriteLn('short-circuit');
  if (n < 0) and (10 div (n - n) = 0) then WriteLn('never') else WriteLn('and too');
end.)",
     "hi! 206\nTRUE TRUE 8\n16\n12\n128\nshort-circuit\nand too\n"},
    {"SetsEnumsAndVariants",
     R"(type TDay = (Mon, Tue, Wed, Thu, Fri, Sat, Sun); TDays = set of TDay;
var work, weekend: TDays; d: TDay; v, w: Variant; cs: set of Char; n: Integer;
begin
  work := [Mon..Fri];
  weekend := [Sat, Sun];
  n := 0;
  for d := Mon to Sun do if d in work then Inc(n);
  WriteLn(n, ' ', Sat in weekend, ' ', Mon in weekend, ' ', (work * weekend) = []);
  Include(work, Sat);
  Exclude(work, Mon);
  WriteLn(Mon in work, ' ', Sat in work, ' ', Ord(High(TDay)), ' ', Succ(Mon) = Tue);
  cs := ['a'..'z', '_'];
  WriteLn('q' in cs, ' ', 'Q' in cs, ' ', '_' in cs);
  v := 5;
  w := 'text';
  WriteLn(v + 1, ' ', w + '!', ' ', VarType(v), ' ', VarToStr(w));
  v := 2.5;
  WriteLn(v * 2);
  v := Null;
  WriteLn(VarIsNull(v), ' ', VarIsEmpty(Unassigned));
  v := '12';
  n := v;
  WriteLn(n + 1);
end.)",
     "5 TRUE FALSE TRUE\nFALSE TRUE 6 TRUE\nTRUE FALSE TRUE\n6 text! 3 text\n5\nTRUE TRUE\n13\n"},
    {"DatesAndTypedConstants",
     R"(uses DateUtils;
const Names: array[1..3] of string = ('one', 'two', 'three');
var dt: TDateTime; y, m, d: Word; h, mi, s, ms: Word;
begin
  dt := EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 0);
  WriteLn(FormatDateTime('yyyy-mm-dd hh:nn:ss', dt));
  WriteLn(FormatDateTime('dd/mm/yy ddd mmmm', dt));
  DecodeDate(dt, y, m, d);
  DecodeTime(dt, h, mi, s, ms);
  WriteLn(y, ' ', m, ' ', d, ' ', h, ':', mi, ':', s);
  WriteLn(DayOfWeek(dt), ' ', YearOf(IncMonth(dt, 12)), '-', MonthOf(IncMonth(dt, 12)), '-', DayOf(IncMonth(dt, 12)));
  WriteLn(DaysBetween(EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31)), ' ', IsLeapYear(2100), ' ', DaysInMonth(dt));
  WriteLn(DateToStr(IncDay(dt, 1)), ' ', Names[2]);
  WriteLn(FormatDateTime('yyyy-mm-dd', StrToDate('2023-07-04')));
end.)",
     "2024-02-29 13:45:30\n29/02/24 Thu February\n2024 2 29 13:45:30\n5 2025-2-28\n365 FALSE 29\n2024-03-01 two\n2023-07-04\n"},
    // Shifts by the count modulo the left operand's width, 32 bits for Integer and Cardinal;
    // constants are worked out in 64 bits. The expected text is what a native compiler prints.
    {"ShiftsInTheOperandsWidth",
     R"(var one, minus8, n, m: Integer; c: Cardinal; big, bigMinus8, k: Int64;
const counts: array[0..5] of Integer = (31, 32, 33, 40, 64, -1);
begin
  one := 1; minus8 := -8; c := $80000000; big := 1; bigMinus8 := -8;
  for m := 0 to 5 do begin
    n := counts[m];
    k := n;
    WriteLn(n, ': ', one shl n, ' ', minus8 shr n, ' ', c shr n, ' ', big shl n, ' ', bigMinus8 shr n, ' ', one shl k);
  end;
  WriteLn(1 shl 32, ' ', 8 shr 33, ' ', 1 shl 64, ' ', (-8) shr 32);
end.)",
     "31: -2147483648 1 1 2147483648 8589934591 -2147483648\n32: 1 -8 2147483648 4294967296 4294967295 1\n33: 2 2147483644 1073741824 8589934592 2147483647 2\n40: 256 16777215 8388608 1099511627776 16777215 256\n64: 1 -8 2147483648 1 -8 1\n-1: -2147483648 1 1 -9223372036854775808 1 -2147483648\n4294967296 0 1 4294967295\n"},
    {"EmptyMainBlock", "begin end.", ""},
};

// The single body of the Programs suite. GoogleTest finds a parameterized suite by its fixture, so
// tables instantiated in other source files of the same test binary run this body too, and a
// change here alters how those rows are judged as well.
TEST_P(Programs, PrintTheExpectedText) {
    // The row stays owned by GoogleTest for the length of the test, so a reference is enough. Its
    // fields point to string literals, which live as long as the program.
    const ProgramCase& c = GetParam();
    // With no engine passed in, RunProgram makes a local one, so globals, types and loaded units
    // of one row cannot leak into the next. The source becomes a std::string starting right after
    // the opening parenthesis of the raw literal, so row 1 of an error position is the text on
    // that same line: in Recursion it is the program header. Output is collected while the script
    // runs, so what was printed before an error is still available.
    ScriptRun r = RunProgram(c.source);
    // This has to come before the check of ran: RunProgram skips Execute when compiling fails, so
    // ran would be false as well and runError would still hold its empty initial strings. ASSERT
    // leaves the test here and reports the compiler's position and text instead of that misleading
    // second failure.
    ASSERT_TRUE(r.compiled) << r.compileError.row << ":" << r.compileError.col << " " << r.compileError.text;
    // An exception the script does not catch ends up here. In Exceptions, the loop catches what
    // Fails raises, and in case 3 StrToInt('abc') raises before the assignment, so the global i
    // keeps the loop's value 3 and the loop goes on to 4. In ControlFlowAndNesting n is 128 at the
    // two conditions; evaluating the right side of either would divide by n - n = 0 and fail here,
    // so short-circuit evaluation is tested by the run finishing at all. Printing the output so
    // far shows which statement was reached.
    ASSERT_TRUE(r.ran) << r.runError.row << ":" << r.runError.col << " " << r.runError.className << ": " << r.runError.message
                       << "\noutput so far:\n" << r.output;
    // The comparison is exact, including blanks and line ends. WriteLn ends a line with LF while a
    // string list's Text uses CR LF, so printing the list first, y, z gives three CR LF endings
    // and then one more LF. Shift counts are reduced the same way throughout the first part of
    // that row: 40 mod 32 is 8, so a 32-bit 1 shl 40 prints 256, while the Int64 big prints
    // 1099511627776; a count of -1 acts as 31 or 63.
    EXPECT_EQ(r.output, c.expected);
}

// The array's size is deduced and ValuesIn walks all of it, so a new row needs no other edit. The
// lambda replaces the default numbering with the row's name, giving
// Suite/Programs.PrintTheExpectedText/Recursion, which can be used in a test filter. GoogleTest
// requires such names to be unique within the table and made of letters, digits and underscores,
// so a name with a space or a dash would be refused. The prefix Suite must also differ from the
// prefix of other tables that instantiate Programs.
INSTANTIATE_TEST_SUITE_P(Suite, Programs, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<ProgramCase>& i) { return std::string(i.param.name); });

}  // namespace
