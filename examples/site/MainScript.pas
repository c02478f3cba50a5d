{ The offline host's page script: the framework compiles and runs it when the account page has
  loaded. }
var
  Greeting: string;
  I, Sum: Integer;
begin
  Greeting := 'hello from the page script';
  Sum := 0;
  for I := 1 to 10 do
    Sum := Sum + I;
end.
