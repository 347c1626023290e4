/*
 * Feeds an edition file to the check piece by piece between begin and end; end runs even when the
 * read returns an error.
 */
#include "tools/check/read_file.h"

#include "apply/first_line.h"
#include "tools/check/edition.h"

uint16_t CheckEditionFile(const String255 &name, EditionCheck &check)
{
	BeginEditionCheck(check, DayOfName(name.view().data(), name.size()));
	const uint16_t error = ReadWholeFile(
	    name,
	    [](void *c, const uint8_t *bytes, std::size_t count) {
		    FeedEditionCheck(*static_cast<EditionCheck *>(c), bytes, count);
	    },
	    &check);
	EndEditionCheck(check);
	return error;
}
