/* Makes N stand for the braced list {2}, as an initializer. */
#define N {2}
