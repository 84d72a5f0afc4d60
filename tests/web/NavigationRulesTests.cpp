/*
 * Checks the navigation rules as plain functions, without a web view or a server: schemes a tab
 * may load, hosts of search results, schemes no application is offered for, and header values that
 * ask for a download. The tests run a table of accepted values, then one of near misses, and print
 * the value that failed. Upper case is mixed in because the comparisons ignore it.
 */
#include "web/NavigationRules.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

TEST(NavigationRules, theTabLoadsOnlyItsNineSchemes)
{
    for (const char* scheme : { "http", "HTTPS", "about", "blob", "data", "file", "javascript", "webkit-extension", "safari-web-extension", "vantrel-extension" })
        EXPECT_TRUE(isAllowedNavigationScheme(scheme)) << scheme;
    for (const char* scheme : { "mailto", "tel", "ftp", "ssh", "", "chrome" })
        EXPECT_FALSE(isAllowedNavigationScheme(scheme)) << scheme;
    // The web test is narrower than the list above: "about" may load in a tab but is not a web
    // scheme.
    EXPECT_TRUE(isWebScheme("HTTP"));
    EXPECT_FALSE(isWebScheme("about"));
}

TEST(NavigationRules, searchResultHostsIncludeEveryGoogleCountry)
{
    for (const char* host : { "duckduckgo.com", "html.duckduckgo.com", "www.startpage.com", "startpage.com", "qwant.com", "www.qwant.com",
             "www.ecosia.org", "www.bing.com", "www.google.com", "google.fr", "WWW.GOOGLE.CO.UK" })
        EXPECT_TRUE(isThreadSearchHost(host)) << host;
    // "notgoogle.com" guards against a bare suffix match, "mail.google.com" against taking any
    // subdomain.
    for (const char* host : { "ecosia.org", "bing.com", "mail.google.com", "google", "notgoogle.com", "example.com" })
        EXPECT_FALSE(isThreadSearchHost(host)) << host;
}

TEST(NavigationRules, noApplicationIsOfferedForIgnoredSchemesInAnyCase)
{
    for (const char* scheme : { "smb", "SSH", "afp", "nfs", "vnc", "ftp", "x-apple.systempreferences", "applescript", "shortcuts", "x-man-page", "help", "telnet" })
        EXPECT_TRUE(isIgnoredExternalScheme(scheme)) << scheme;
    for (const char* scheme : { "mailto", "tel", "spotify" })
        EXPECT_FALSE(isIgnoredExternalScheme(scheme)) << scheme;
}

TEST(NavigationRules, onlyTheAttachmentDispositionAsksForADownload)
{
    // What counts is the word before the first semicolon, trimmed and in any case: "  attachment
    // ;filename=a.pdf" gives "attachment".
    for (const char* value : { "attachment", "ATTACHMENT", "Attachment; filename=\"export.csv\"", "  attachment ;filename=a.pdf", "attachment;filename*=UTF-8''r%C3%A9sum%C3%A9.pdf",
             "attachment\t; filename=a" })
        EXPECT_TRUE(isAttachmentDisposition(value)) << value;
    // The word must match whole and come first, so "attachments" and a file name containing it are
    // refused.
    for (const char* value : { "", "   ", "inline", "inline; filename=\"attachment.csv\"", "filename=attachment.csv", "attachments", "form-data; name=attachment" })
        EXPECT_FALSE(isAttachmentDisposition(value)) << value;
}

}
