// The fakes are header-only; this file gives their library a body.
#include "fakes/FakeCloudSync.h"
#include "fakes/FakeLoginItem.h"
