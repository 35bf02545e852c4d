#include "common/restartmanager/restartmanager.h"
#include "main/programrun.h"

int main(int argc, char **argv)
{
    HVX::RestartManager restartManager(&HVX::runProgram);
    return restartManager.exec(argc, argv);
}
