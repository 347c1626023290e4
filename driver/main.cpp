#include "driver/driver.h"

int main(int argc, char **argv)
{
	return KorvelMain(argc, argv);
}
