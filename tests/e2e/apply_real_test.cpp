// Real weekly updates of a FidoNet-technology network: each nodediff applied to its
// nodelist gives the next edition as distributed, byte for byte, without its final Ctrl-Z
// (a nodediff carries no end-of-file character), verified against its own checksum.
#include "tests/support/temp_drive.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace
{

namespace fs = std::filesystem;

TEST(ApplyRealUpdates, EachGivesTheDistributedNextEdition)
{
	const fs::path data = testsupport::RealNodelistData();
	if (data.empty()) {
		GTEST_SKIP() << "no real nodelist data beside the checkout";
	}
	int updates = 0;
	for (const auto &folder : fs::directory_iterator(data)) {
		if (!folder.is_directory()) {
			continue;
		}
		std::string list, diff, expected;
		for (const auto &f : fs::directory_iterator(folder.path())) {
			const std::string name = f.path().filename().string();
			if (name.rfind("NODELIST.", 0) == 0) {
				list = name;
			} else if (name.rfind("NODEDIFF.", 0) == 0) {
				diff = name;
			} else if (name.rfind("expected.", 0) == 0) {
				expected = name;
			}
		}
		if (list.empty() || diff.empty() || expected.empty()) {
			continue;
		}
		SCOPED_TRACE(folder.path().filename().string());
		++updates;
		const std::string root = testsupport::MakeTempDir("e2e-real");
		fs::copy_file(folder.path() / list, root + "/" + list);
		fs::copy_file(folder.path() / diff, root + "/" + diff);
		const auto r = testsupport::RunKorvel(root, {diff, list});
		EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
		// Verified: every real edition carries a true checksum, so no line about it comes
		// between "Done!" and the count.
		EXPECT_NE(r.err.find("... Done!\n\nNodes added: "), std::string::npos) << r.err;
		const std::string want =
		    testsupport::ReadHostFile((folder.path() / expected).string());
		ASSERT_FALSE(want.empty());
		ASSERT_EQ(want.back(), '\x1A');
		const std::string made = testsupport::ReadHostFile(root + "/NODELIST." +
		                                                   diff.substr(diff.find('.') + 1));
		EXPECT_TRUE(made == want.substr(0, want.size() - 1))
		    << "the new edition differs from " << expected << " (" << made.size()
		    << " bytes, " << want.size() - 1 << " expected)";
		if (!HasFailure()) {
			testsupport::RemoveHostTree(root);
		}
	}
	EXPECT_GT(updates, 0);
}

} // namespace
