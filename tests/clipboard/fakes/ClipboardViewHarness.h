#pragma once

#include "clipboard/tab/ClipboardContentView.h"
#include "fakes/ClipboardHarness.h"
#include "fakes/FakeAlerts.h"
#include "fakes/FakeLoginItem.h"
#include "model/SettingsStore.h"
#include "platform/desktop/FrontApplicationPaster.h"

#include <memory>

namespace quillet::test {

// Records the pastes it is asked for; pastes only where the test says the session can.
class FakeFrontApplicationPaster final : public FrontApplicationPaster
{
public:
    bool canPaste() const override { return available; }
    void paste(const std::function<void()> &hideOwnWindow) override
    {
        ++pastes;
        if (hideOwnWindow)
            hideOwnWindow();
    }

    bool available = true;
    int pastes = 0;
};

// A clipboard view over a real clipboard store in a temporary folder on fake time, with the
// settings in memory, alerts answered for the user and pastes recorded.
struct ClipboardViewHarness
{
    ClipboardViewHarness() { store = h.makeStore(); }

    ClipboardContentView::Dependencies dependencies(FrontApplicationPaster &paster)
    {
        return {*store, settings, h.notifications, h.scheduler, h.scheduler, alerts, paster, [this] { ++hides; }};
    }
    std::unique_ptr<ClipboardContentView> makeView()
    {
        return std::make_unique<ClipboardContentView>(dependencies(fakePaster));
    }
    // Adds texts so that the first one given is the newest, at the top of the grid.
    void addTexts(const QStringList &texts)
    {
        for (qsizetype i = texts.size() - 1; i >= 0; --i)
            store->addEntry(ClipboardHarness::text(texts[i], 800000000.0 - double(i)));
    }

    ClipboardHarness h;
    FakeLoginItem loginItem;
    SettingsStore settings{{h.defaults, loginItem, h.notifications, h.cloudSync}};
    FakeAlerts alerts;
    FakeFrontApplicationPaster fakePaster;
    std::unique_ptr<ClipboardStore> store;
    int hides = 0;
};

} // namespace quillet::test
