// chrome.fontSettings: the families of the generic families and the three
// sizes of every ordinary web view, which an extension may change while it
// is loaded. The extension installed last that set a value controls it, as
// for chrome.privacy, and when it clears it or is unloaded the views get
// back what the browser gives them itself (WebKit's own families and sizes:
// the browser keeps no font preferences of its own, so nothing stored is
// ever written). They are ChromeSettings kept as chrome.privacy's and
// chrome.proxy's are (the privacy handler's ChromeSettings). WebKitGTK takes
// one family per generic family for every script, so a font is set for the
// common script ("Zyyy", or no script) only; the other scripts answer an
// empty font that follows the common one, as Chrome's unset per-script
// fonts do, and setting one is refused. The math family answers as not
// controllable: WebKitGTK has no setting for it.
#pragma once

#include "extensions/runtime/ChromeSettings.h"
#include "extensions/runtime/NamespaceHandler.h"

#include <webkit/webkit.h>

#include <set>

namespace vantrel {

class FontSettingsHandler final : public NamespaceHandler {
public:
    FontSettingsHandler(ExtensionCore& core, ChromeSettings& settings);
    ~FontSettingsHandler() override;

    std::string name() const override { return "fontSettings"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;

    // Follows the settings of an ordinary view, which get the extensions'
    // fonts; leaving gives them back the browser's own.
    void followWebSettings(WebKitSettings* settings);

private:
    void getFontList(const ExtensionCall& call, Reply reply);
    // fontSettings.getFont, setFont and clearFont (no size), and the get,
    // set and clear of a size ("fonts.defaultFontSize"): `verb` is "get",
    // "set" or "clear".
    void change(const ExtensionCall& call, const std::string& verb, const std::string& sizeKey, Reply reply);
    // The setting of a key "fonts.<name>".
    std::optional<ChromeSetting> setting(const std::string& key) const;
    void leaveWebSettings();
    static void webSettingsFinalized(gpointer data, GObject* settings);

    ChromeSettings& m_settings;
    // The settings of the ordinary views alive now.
    std::set<WebKitSettings*> m_webSettings;
};

}
