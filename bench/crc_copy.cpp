// Times the file checksum and the copies over one large file on drive C:, once each. Run
// by crc_copy.sh, in turns with cksum and cp, which maps C: to a temporary directory
// holding the file. Prints one line a measurement: "<name> <seconds> <result>".
#include "fileutil/copy.h"
#include "platform/rtl/rtl.h"
#include "platform/start/startup.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace
{

double Timed(const std::function<void()> &work)
{
	const auto start = std::chrono::steady_clock::now();
	work();
	const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
	return took.count();
}

} // namespace

int main(int argc, char **argv)
{
	if (!platform::Start(argc, argv)) {
		return 1;
	}
	InitCopyUnit();
	rtl::FileOpenMode = 66;
	const String255 name(argc > 1 ? argv[1] : "BIG.DAT");
	const String255 path = "C:\\" + name;

	String255 crc;
	const double crc_s = Timed([&] { crc = FileCrc32(path); });
	std::printf("FileCrc32 %.3f %s\n", crc_s, crc.str().c_str());

	bool verified = false;
	const double verified_s = Timed([&] { verified = VerifiedCopy(name, "C:\\", "C:\\OUT"); });
	std::printf("VerifiedCopy %.3f %s\n", verified_s, verified ? "true" : "false");

	bool plain = false;
	const double plain_s = Timed([&] { plain = PlainCopy(path, "C:\\OUT\\PLAIN.DAT"); });
	std::printf("PlainCopy %.3f %s\n", plain_s, plain ? "true" : "false");
	return verified && plain && rtl::PendingIoError() == 0 ? 0 : 1;
}
