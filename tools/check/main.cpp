/*
 * Hands the command line to CheckMain, which ends the process itself.
 */
#include "tools/check/program.h"

int main(int argc, char **argv)
{
	CheckMain(argc, argv);
}
