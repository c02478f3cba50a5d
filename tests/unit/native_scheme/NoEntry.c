/* Defines one plain C function that does nothing but return 0. */
int NativeNothingHere(void) { return 0; }
