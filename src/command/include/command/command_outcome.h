#pragma once

namespace avto {

// The result of every main-menu command: `completed` when it has finished
// and removed its windows, `gave_up` when it cannot finish and the program
// ends, its windows left on the screen.
enum class CommandOutcome { completed, gave_up };

}  // namespace avto
