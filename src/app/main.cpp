/*
 * Creates the application and returns InitInstance's result, always 0, as the exit code.
 */
#include "app/TunerApp.h"

int main(int argc, char** argv) {
    orv::CTunerApp app(argc, argv);
    return app.InitInstance();
}
