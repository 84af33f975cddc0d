// otdrmeas: measures OTDR trace files at markers through the measqelm library.
#include "cli.h"

int main(int argc, char** argv) { return otdrmeas::runCommandLine(argc, argv); }
