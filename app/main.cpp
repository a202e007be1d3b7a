/*
 * Sets the time zone, builds the application, returns runProgram's exit code.
 */
#include "application.h"
#include "localtime.h"
#include "startup.h"

int main(int argc, char *argv[])
{
    readLocalTimeZoneOnce();
    Application app(argc, argv);
    return runProgram();
}
