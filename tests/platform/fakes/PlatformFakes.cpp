// The fakes are header-only; this file gives their library a body.
#include "fakes/FakeActiveWindowTracker.h"
#include "fakes/FakeHotkeyBackend.h"
#include "fakes/FakeModifierTapMonitor.h"
#include "fakes/FakeSpellChecker.h"
#include "fakes/FakeSystemAppearance.h"
