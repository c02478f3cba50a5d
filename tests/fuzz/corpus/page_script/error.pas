begin
  x := ((((1 + 2) * 3) div 4) mod 5;
end.