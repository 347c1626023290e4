// DOS name rules: which host names are visible, and FCB matching of * and ?.
#include "platform/dos/dos.h"

#include <gtest/gtest.h>

namespace
{

struct MatchCase {
	const char *pattern;
	const char *name;
	bool matches;
};

TEST(WildcardMatches, FollowsFcbMatching)
{
	const MatchCase cases[] = {
	    {"*.*", "NODELIST.334", true},
	    {"*.*", "NODELIST", true},
	    {"*", "NODELIST", true},
	    {"*", "NODELIST.334", false}, // "*" alone leaves the extension blank
	    {"NODELIST.*", "NODELIST", true},
	    {"NODELIST.*", "nodelist.334", true},
	    {"nodediff.a??", "NODEDIFF.A41", true},
	    {"NODEDIFF.A??", "NODEDIFF.Z41", false},
	    {"NODE????.*", "NODE.1", true}, // "?" also matches the padding
	    {"NODE????.*", "NODELISTS.1", false},
	    {"N*LIST.*", "NODELIST.1", true}, // characters after "*" are ignored
	    {"N*LIST.*", "NX.1", true},
	    {"NODELIST.334", "NODELIST.334", true},
	    {"NODELIST.334", "NODELIST.335", false},
	    {"NODELIST.3", "NODELIST.334", false},
	    {"?.*", "AB.C", false},
	    // An overlong literal part matches nothing; it is never cut to fit.
	    {"NODELISTX.*", "NODELIST.1", false},
	    {"NODELIST.3345", "NODELIST.334", false},
	    {"*.*", ".", true},
	    {"*.*", "..", true},
	    {"*.TXT", ".", false},
	    {"", "A", false},
	};
	for (const MatchCase &c : cases) {
		EXPECT_EQ(dos::WildcardMatches(c.pattern, c.name), c.matches)
		    << c.pattern << " vs " << c.name;
	}
}

TEST(IsValidShortName, AcceptsOnlyWhatDosHolds)
{
	const std::pair<const char *, bool> cases[] = {
	    {"NODELIST.334", true}, {"nodelist.334", true},  {"A", true},
	    {"ABCDEFGH.IJK", true}, {"!99", true},           {"#$%&'()-.@^_", true},
	    {"{}~`.X", true},       {"\x80\xE9.\xFF", true}, {"", false},
	    {".", false},           {"..", false},           {".PROFILE", false},
	    {"ABCDEFGHI", false},   {"A.BCDE", false},       {"A.", false},
	    {"A.B.C", false},       {"A B", false},          {"A+B", false},
	    {"A,B", false},         {"A[1]", false},         {"A*", false},
	    {"A?", false},          {"A\"B", false},
	};
	for (const auto &[name, valid] : cases) {
		EXPECT_EQ(dos::IsValidShortName(name), valid) << name;
	}
}

} // namespace
