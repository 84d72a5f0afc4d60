/*
 * Brings the offered release from its address to a staged unit. download answers at once when a
 * unit is already staged, joins a running download, and otherwise checks address, digest and
 * version before it starts a transfer. UpdateDownload then reports through callbacks that move
 * state and progress, and finishDownload stores the outcome and answers everyone who waited.
 */
#include "updates/Updater.h"

#include "platform/PathParts.h"
#include "updates/UpdateDownload.h"
#include "updates/UpdateRefusal.h"
#include "updates/Sha256.h"

#include <glib.h>

namespace vantrel {

namespace {

// Lower-cased, then trimmed of spaces and tabs (not line breaks).
std::string cleanedDigest(std::string digest)
{
    // The ASCII conversion does not depend on the locale. A digest written " AB12" with a trailing
    // tab comes out as "ab12".
    for (auto& c : digest)
        c = static_cast<char>(g_ascii_tolower(c));
    size_t first = digest.find_first_not_of(" \t");
    // A blank digest ends here; npos as the start would make substr throw.
    if (first == std::string::npos)
        return {};
    size_t last = digest.find_last_not_of(" \t");
    return digest.substr(first, last - first + 1);
}

}

std::string Updater::workingParent() const
{
    // Beside the install unit, so the staged one moves into place without
    // leaving the file system; elsewhere the system's temporary folder.
    if (m_install.bundlePath && m_install.userWritable)
        return parentOf(*m_install.bundlePath);
    return g_get_tmp_dir();
}

void Updater::download(std::function<void(bool)> done)
{
    // Holds done by reference, so it serves only answers given before this call returns and must
    // not be stored.
    auto answer = [&done](bool isStaged) {
        if (done)
            done(isStaged);
    };
    // A later check may have moved the state away from ready, so it is set again here.
    if (staged) {
        state.set(State::ready());
        answer(true);
        return;
    }
    // A second request while one runs starts nothing: it waits for the
    // running download's answer.
    if (m_download) {
        if (done)
            m_downloadWaiters.push_back(std::move(done));
        return;
    }
    if (!info.get()) {
        answer(false);
        return;
    }
    // A copy, because a later check can replace info while the download runs; finishDownload
    // records this release as the staged one.
    UpdateInfo offer = *info.get();
    state.set(State::downloading());
    progress.set(0);

    // Refusals come before done joins the waiters, so it is answered directly and only once.
    auto refuse = [&](UpdateRefusal refusal) {
        state.set(State::failed(updateRefusal(refusal).message));
        answer(false);
    };
    // The scheme is compared as written: "HTTPS" is not accepted.
    const std::string& address = offer.url.absoluteString();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The host is tested for presence before it is read.
    if (address.rfind("https:", 0) != 0 || !offer.url.host() || !m_feed.isOfficialHost(*offer.url.host()))
        return refuse(UpdateRefusal::unofficialAddress);
    std::string expectedDigest = cleanedDigest(offer.sha256);
    if (!isLowerHexDigest(expectedDigest))
        return refuse(UpdateRefusal::missingDigest);
    if (!isNewerRelease(offer))
        return refuse(UpdateRefusal::notNewer);

    if (done)
        m_downloadWaiters.push_back(std::move(done));
    UpdateDownload::Settings settings {
        .url = offer.url,
        .expectedDigest = expectedDigest,
        .version = offer.version,
        .identifier = m_install.identifier,
        .workingParent = workingParent(),
        .userAgent = "Vantrel/" + appShortVersion(),
        .feed = m_feed,
    };
    UpdateDownload::Callbacks callbacks;
    callbacks.progress = [this](double fraction) {
        // Steps of a hundredth are enough for a progress bar.
        if (fraction - progress.get() >= 0.01 || fraction < progress.get())
            progress.set(fraction);
    };
    callbacks.verifying = [this] {
        state.set(State::installing());
        progress.set(0.8);
    };
    callbacks.finished = [this, offer](Expected<std::string> result) { finishDownload(offer, std::move(result)); };
    m_download = UpdateDownload::start(std::move(settings), std::move(callbacks), worker());
}

void Updater::finishDownload(const UpdateInfo& release, Expected<std::string> result)
{
    // Taken out of the member first, so observers and waiters already see no download running and
    // may start another. The local keeps the object alive for workingFolder below.
    auto download = std::move(m_download);
    m_download.reset();
    auto waiters = std::move(m_downloadWaiters);
    m_downloadWaiters.clear();
    bool isStaged = result.hasValue();
    if (isStaged) {
        staged = result.value();
        m_stagedFolder = download->workingFolder();
        m_stagedRelease = release;
        state.set(State::ready());
        progress.set(1.0);
    } else {
        state.set(State::failed(result.error().message));
    }
    // Called last, so a waiter finds the state and the staged unit settled; check's waiters may
    // raise the restart screen from here.
    for (auto& waiter : waiters)
        waiter(isStaged);
}

}
