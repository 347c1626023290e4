/*
 * Sorts a line into one LineStep by tests that return at the first match, leaving the fields of
 * later steps at their defaults.
 */
#include "command/plan.h"

LinePlan PlanLine(std::string_view line)
{
	LinePlan plan;
	const std::string_view text = CommandText(line);
	if (RunsNothing(text)) {
		return plan;
	}
	plan.segments = SplitPipes(text);
	if (plan.segments.size() != 1) {
		plan.step = LineStep::Pipeline;
		return plan;
	}
	const std::string &segment = plan.segments.front();
	if (segment.size() > MaxLineLength || segment.find_first_of("<>") != std::string::npos) {
		plan.step = LineStep::Segment;
		return plan;
	}
	plan.command = SplitCommand(segment);
	if (plan.command.name.empty()) {
		return plan;
	}
	if (plan.command.internal != Internal::None) {
		plan.step = LineStep::Internal;
		return plan;
	}
	plan.program = FindCommandProgram(plan.command.name);
	// The batch case must come before the host test, because FindCommandProgram leaves host empty
	// for a batch file too.
	plan.step = plan.program.found == 2   ? LineStep::Batch
	            : plan.program.host.empty() ? LineStep::NotFound
	                                        : LineStep::Program;
	return plan;
}
