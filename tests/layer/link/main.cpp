// A program of nothing, linked with one room whole (tests/CMakeLists.txt).
int main()
{
	return 0;
}
