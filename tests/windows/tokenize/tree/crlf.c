x = 1;
/* two
lines */ y = "a
b";
z = '\r';
w = 1  2;
