program P;
var i: Integer; s: string;
function F(n: Integer): Integer;
begin
  if n < 2 then Result := 1 else Result := n * F(n - 1);
end;
begin
  s := 'a';
  for i := 1 to 3 do s := s + IntToStr(F(i) shl 2);
  ShowMessage(s);
end.
