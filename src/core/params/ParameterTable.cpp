/*
 * Gives a new EngineControls every table row's default value, converted by kind.
 */
#include "ParameterTable.h"

EngineControls::EngineControls() noexcept
{
    // Toggles turn on above one half; choices truncate to an index.
    ParameterTable::fillControls (*this, [] (size_t index) { return ParameterTable::entries[index].defaultValue; });
}
