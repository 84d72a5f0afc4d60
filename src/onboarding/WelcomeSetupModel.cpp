/*
 * Drives the welcome wizard's current step and its two buttons. A press enters through
 * primaryAction or secondaryAction, which does what the step calls for; changes of step then go
 * through move, where the time gate, the clamping and the stepChanged signal live. The name has
 * two stages: m_name holds what is typed, and commitName puts its trimmed, shortened form into the
 * settings, from where the last step's title reads it. Clock, hour and default-browser questions
 * pass through hooks, so the constructor fills the missing ones first.
 */
#include "onboarding/WelcomeSetupModel.h"

#include "browser/BrowserStore.h"
#include "design/ShortcutLabels.h"
#include "platform/DefaultBrowser.h"
#include "platform/Localize.h"
#include "platform/TextTrim.h"
#include "storage/SettingsStore.h"

#include <glib.h>
#include <glibmm/datetime.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace vantrel {

WelcomeSetupModel::WelcomeSetupModel(SettingsStore& settings, Hooks hooks)
    : m_settings(settings)
    , m_hooks(std::move(hooks))
{
    // The clock has to count microseconds, the unit of moveInterval, and must not jump with the
    // wall clock, or move could hold presses back far too long. `finish` and `quit` get no default
    // and are tested before they are called.
    if (!m_hooks.now)
        m_hooks.now = [] { return static_cast<int64_t>(g_get_monotonic_time()); };
    if (!m_hooks.hour)
        m_hooks.hour = [] { return Glib::DateTime::create_now_local().get_hour(); };
    if (!m_hooks.isDefaultBrowser)
        m_hooks.isDefaultBrowser = [] { return DefaultBrowser::isDefaultBrowser(); };
    if (!m_hooks.makeDefaultBrowser)
        m_hooks.makeDefaultBrowser = [] {
            // The wizard has moved on by then: a refusal is said by a toast.
            DefaultBrowser::makeDefaultBrowser([](std::optional<std::string> failure) {
                if (failure)
                    BrowserStore::shared().showToast(Toast { .icon = "exclamationmark.triangle.fill", .title = *failure, .tint = "orange", .duration = 6 });
            });
        };
    // A replayed onboarding starts with the name given last time.
    m_name = m_settings.userName.get();
}

void WelcomeSetupModel::setMakeDefault(bool makeDefault)
{
    // Emitting only on a real change lets a view write the value back from its own handler without
    // looping.
    if (makeDefault == m_makeDefault)
        return;
    m_makeDefault = makeDefault;
    m_makeDefaultChanged.emit();
}

void WelcomeSetupModel::setNameFocus(bool focus)
{
    if (focus == m_nameFocus)
        return;
    m_nameFocus = focus;
    m_nameFocusChanged.emit();
}

std::string WelcomeSetupModel::stepTitle() const
{
    // This reads the stored name, not m_name, so the last title shows the form commitName wrote;
    // greeting() follows the typing instead.
    return title(m_step, m_settings.userName.get());
}

std::string WelcomeSetupModel::stepSubtitle() const
{
    return subtitle(m_step, ShortcutLabels::label("layout"));
}

std::string WelcomeSetupModel::greeting() const
{
    return greeting(m_name, m_hooks.hour());
}

bool WelcomeSetupModel::isDefaultBrowser() const
{
    return m_hooks.isDefaultBrowser();
}

void WelcomeSetupModel::primaryAction()
{
    switch (m_step) {
    case stepFinale:
        if (m_hooks.finish)
            m_hooks.finish();
        return;
    case stepName:
        // The name is stored before the step changes, so a stepChanged handler already finds it in
        // the settings.
        commitName();
        move(+1);
        return;
    case stepDefaultBrowser: {
        // A press dropped as too early asks the desktop nothing either.
        int64_t now = m_hooks.now();
        if (m_lastMove && now - *m_lastMove <= moveInterval)
            return;
        if (m_makeDefault && !m_hooks.isDefaultBrowser())
            m_hooks.makeDefaultBrowser();
        // move reads the clock again and applies the same gate, which a later reading of a steady
        // clock also passes.
        move(+1);
        return;
    }
    default:
        // The terms' "J'accepte" writes nothing: the acceptance is recorded
        // by `finish`, so quitting before the end has accepted nothing.
        move(+1);
        return;
    }
}

void WelcomeSetupModel::secondaryAction()
{
    switch (m_step) {
    case stepTerms:
        if (m_hooks.quit)
            m_hooks.quit();
        return;
    case stepFinale:
        // No way back from the last step.
        return;
    case stepName:
        // Skipping erases the typed name and stores an empty one, which makes the last title fall
        // back to its nameless form.
        m_name.clear();
        commitName();
        move(+1);
        return;
    default:
        move(-1);
        return;
    }
}

bool WelcomeSetupModel::move(int delta)
{
    int64_t now = m_hooks.now();
    // The bound is inclusive: after a move at 1000000, a press at 1450000 is dropped and one at
    // 1450001 passes. Dropped presses leave m_lastMove alone, so a held key still advances once
    // the interval is over.
    if (m_lastMove && now - *m_lastMove <= moveInterval)
        return false;
    m_lastMove = now;
    m_forward = delta > 0;
    // At step 8 a delta of +1 gives 9, clamped back to 8. That counts as an accepted move, with
    // time and direction recorded, but emits no signal.
    int next = std::clamp(m_step + delta, 0, count - 1);
    if (next == m_step)
        return true;
    m_step = next;
    m_stepChanged.emit();
    return true;
}

void WelcomeSetupModel::commitName()
{
    // Trimming comes first so that leading blanks do not use up the 30 characters. m_name itself
    // keeps the text as typed.
    m_settings.userName.set(firstCharacters(trimmed(m_name), nameLength));
    setNameFocus(false);
}

std::string WelcomeSetupModel::title(int step, const std::string& userName)
{
    switch (step) {
    case stepName:
        return L("Comment vous appelez-vous ?");
    case stepDefaultBrowser:
        return L("Vantrel, votre navigateur ?");
    case stepSearchEngine:
        return L("Votre moteur de recherche");
    case stepImport:
        return L("Un nouveau départ, vos favoris en plus");
    case stepLayout:
        return L("Vos onglets, à votre façon");
    case stepGlass:
        return L("Votre verre, vos couleurs");
    case stepAgents:
        return L("Voici les Narvés");
    case stepTerms:
        return L("Votre vie privée d'abord");
    default:
        return userName.empty() ? L("Tout est prêt.") : formatL("Tout est prêt, %@.", { userName });
    }
}

std::string WelcomeSetupModel::subtitle(int step, const std::optional<std::string>& layoutShortcut)
{
    switch (step) {
    case stepName:
        return L("Votre prénom, pour vous saluer chaque jour. Il reste sur cet ordinateur.");
    case stepDefaultBrowser:
        return L("Les liens que vous ouvrez sur cet ordinateur s'ouvriront dans Vantrel, avec son bouclier contre les traqueurs.");
    case stepSearchEngine:
        return L("Celui qui répond quand vous tapez dans la barre d'adresse. Vous pourrez en changer à tout moment dans les Réglages.");
    case stepImport:
        return L("Signets et historique de vos anciens navigateurs, importés en un clic. Tout reste sur cet ordinateur.");
    case stepLayout:
        // The user may have taken the shortcut away: then the sentence stops.
        if (layoutShortcut && !layoutShortcut->empty())
            return formatL("Dans une barre sur le côté, ou en haut comme d'habitude. Vous pourrez changer à tout moment avec %@.", { *layoutShortcut });
        return L("Dans une barre sur le côté, ou en haut comme d'habitude. Vous pourrez changer à tout moment dans les Réglages.");
    case stepGlass:
        return L("Une teinte pour le verre de Vantrel, ou celle qui suit la lumière du jour, du matin au soir.");
    case stepAgents:
        return L("Des agents qui cherchent, lisent et agissent pour vous. Ils tournent sur cet ordinateur, sans rien envoyer.");
    case stepTerms:
        return L("Zéro télémétrie, zéro compte, zéro publicité. Lisez les conditions, puis acceptez-les pour entrer.");
    default:
        return L("Le web, à l'équilibre. Bonne route.");
    }
}

std::string WelcomeSetupModel::primaryLabel(int step)
{
    if (step == stepTerms)
        return L("J'accepte");
    if (step >= stepFinale)
        return L("Commencer à naviguer");
    return L("Continuer");
}

std::string WelcomeSetupModel::secondaryLabel(int step)
{
    if (step == stepName)
        return L("Passer");
    if (step == stepTerms)
        return L("Refuser et quitter");
    if (step >= stepFinale)
        return {};
    return L("Retour");
}

std::string WelcomeSetupModel::greeting(const std::string& name, int hour)
{
    // Both ends are included: 17:59 has hour 17 and gives Bonjour, while 18:00 through 4:59 gives
    // Bonsoir.
    std::string base = hour >= 5 && hour <= 17 ? L("Bonjour") : L("Bonsoir");
    std::string trimmedName = trimmed(name);
    if (trimmedName.empty())
        return base;
    return base + ", " + trimmedName;
}

std::string WelcomeSetupModel::trimmed(const std::string& text)
{
    // Unicode white space at both ends (no-break spaces from a paste too).
    return trimmedEnds(text, [](gunichar character) { return g_unichar_isspace(character); });
}

std::string WelcomeSetupModel::firstCharacters(const std::string& text, size_t count)
{
    const char* validEnd = nullptr;
    // GLib sets validEnd to the first byte that is not valid UTF-8, or to the end of the text.
    // With an explicit length a NUL byte also stops it.
    g_utf8_validate(text.data(), static_cast<gssize>(text.size()), &validEnd);
    std::string valid(text.data(), validEnd);
    if (count == 0)
        return {};
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(valid);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without an iterator the text comes back valid but uncut, so the limit does not hold on this
    // path.
    if (U_FAILURE(status) || !clusters)
        return valid;
    clusters->setText(unicode);
    size_t seen = 0;
    int32_t boundary = clusters->first();
    while (seen < count) {
        int32_t next = clusters->next();
        // Running out of clusters means the text is shorter than the limit. For "Zoé", a count of
        // 4 ends here with the whole name, while a count of 2 leaves the loop with boundary 2 and
        // gives "Zo".
        if (next == icu::BreakIterator::DONE)
            return valid;
        boundary = next;
        ++seen;
    }
    std::string result;
    // The boundary counts UTF-16 units, so the cut has to be made on the ICU string; used as an
    // offset into the UTF-8 bytes it could split a character.
    unicode.tempSubString(0, boundary).toUTF8String(result);
    return result;
}

}
