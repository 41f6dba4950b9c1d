// tarvik: the console program.
int main() { return 0; }
