// Pieces of the run-time library shared between its own files.
#pragma once

namespace rtl
{

// Forgets every exit procedure (tests start from none).
void ClearExitProcs();

} // namespace rtl
