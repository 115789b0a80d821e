x = 1;
/* two
lines */ y = "a
b";
z = '\r';
