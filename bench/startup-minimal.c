/* The floor of start-up cost: a program of the same build that only returns 0. */
int main(void) { return 0; }
