#include "web/BoostApplication.h"

#include "browser/BrowserTab.h"
#include "library/BoostStore.h"
#include "web/PageScripts.h"
#include "web/ScriptText.h"
#include "web/WebTabController.h"

#include <cmath>

namespace vantrel {

std::string boostScript(const std::string& styleText)
{
    // Run in the program's script world: the page's own scripts cannot stand
    // in for the document functions it calls.
    return "(()=>{let s=document.getElementById('zelth-boost');if(!s){s=document.createElement('style');s.id='zelth-boost';"
           "(document.head||document.documentElement).appendChild(s);}"
           // The page's own look, without the Boost: the body's background
           // when it has one, else the root's, else the white canvas. A dark
           // page keeps its colours under the forced dark mode.
           "s.textContent='';let d=document.documentElement;"
           "let l=e=>{if(!e)return -1;let c=getComputedStyle(e).backgroundColor.match(/[\\d.]+/g);"
           "if(!c||c.length<3||(c.length>3&&+c[3]<.5))return -1;return (.2126*c[0]+.7152*c[1]+.0722*c[2])/255;};"
           "let v=l(document.body);if(v<0)v=l(d);"
           "if(v>=0&&v<.4)d.setAttribute('data-zelth-own-dark','');else d.removeAttribute('data-zelth-own-dark');"
           "s.textContent="
        + scriptStringLiteral(styleText) + ";})()";
}

void applyBoost(WebTabController& controller, const std::optional<std::string>& host)
{
    applyBoost(controller, BoostStore::shared().boost(host).value_or(Boost {}));
}

void applyBoost(WebTabController& controller, const Boost& boost)
{
    controller.evaluateInProgramWorld(boostScript(boostCSS(boost)), {});

    WebKitWebView* view = controller.webView().webView();
    double zoom = boostPageZoom(boost);
    double pageZoom = webkit_web_view_get_zoom_level(view);
    if (zoom == 1.0 && pageZoom == 1.0)
        return;
    webkit_web_view_set_zoom_level(view, zoom);
    // The tab's zoom is what the zoom commands step from and what a new view
    // of the tab starts with.
    if (auto tab = controller.tab())
        tab->zoom.set(zoom);
}

void installBoostApplication()
{
    WebTabController::pageHooks().applyBoost = [](WebTabController& controller, const std::string& hostKey) {
        auto boost = BoostStore::shared().boost(hostKey);
        if (!boost || boost->isNeutral())
            return false;
        applyBoost(controller, *boost);
        return true;
    };
}

}
