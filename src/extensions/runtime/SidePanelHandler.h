// chrome.sidePanel: an extension's page in the window's side panel, beside
// the page. The panel's options hold for the whole window and, where an
// extension set them, for single tabs; they are kept on the loaded
// extension, the window-wide ones in "side-panel.json" of its data folder.
// The panel itself (one extension's at a time, following the tab in front)
// is the runtime's: this handler opens and closes it through the core.
// sidePanel.open() works only while the listeners of a person's gesture run
// (an action click, a menu choice, a command).
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

namespace vantrel {

class BrowserTab;

class SidePanelHandler final : public NamespaceHandler {
public:
    explicit SidePanelHandler(ExtensionCore& core)
        : NamespaceHandler(core)
    {
    }

    std::string name() const override { return "sidePanel"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;
    // Its manifest's page and its stored options, read as it loads.
    void extensionLoaded(Loaded& loaded) override;

private:
    void setOptions(const ExtensionCall& call, Reply reply);
    void getOptions(const ExtensionCall& call, Reply reply);
    void options(const ExtensionCall& call, bool setting, Reply reply);
    void setPanelBehavior(const ExtensionCall& call, Reply reply);
    void getPanelBehavior(const ExtensionCall& call, Reply reply);
    void getLayout(const ExtensionCall& call, Reply reply);
    void open(const ExtensionCall& call, Reply reply);
    void close(const ExtensionCall& call, Reply reply);
    void openOrClose(const ExtensionCall& call, bool opening, Reply reply);
    void save(const Loaded& loaded);
};

}
