// The uploads the program starts on its own (start-up hands them to the battle monitor, the
// after-poll step starts the sample uploads): the finished replay, the battle's builds, the
// clan-battle matchups and the match samples.
#pragma once

#include "commands/build_upload.hpp"
#include "commands/replay_upload.hpp"
