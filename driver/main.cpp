/*
 * Hands the process arguments to KorvelMain, which never returns here.
 */
#include "driver/driver.h"

int main(int argc, char **argv)
{
	KorvelMain(argc, argv);
}
