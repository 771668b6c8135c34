// Placeholder until start-up and the command line land.
int main() { return 0; }
