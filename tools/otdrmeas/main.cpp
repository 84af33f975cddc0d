// otdrmeas: measures OTDR trace files at markers through the measqelm library.
#include "cli.h"
#include "otdr/report/font_caches.h"

int main(int argc, char** argv) {
    const int status = otdrmeas::runCommandLine(argc, argv);
    otdr::releaseFontCaches();
    return status;
}
