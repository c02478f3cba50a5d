program P;
var i: Integer; s: string;
function F(n: Integer): Integer;
label
 Resulin
  s 
end