/*
 * Checks two functions on CRX packages held in memory: crxToZip, which finds the zip part from the
 * layout alone, and verifyCrx3, which decides whether a package is signed for a requested
 * extension id. The packages are checked-in fixtures, are built with test keys by makeCrx3 and
 * makeCrx2, or are put together from bytes with the helpers below. The two functions answer in
 * opposite ways: crxToZip gives a result that is true on success, while verifyCrx3 gives nothing
 * on success and an error on refusal.
 */
#include "ExtensionTestSupport.h"

#include "extensions/CrxPackage.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace test;

// Takes ints so that a list can mix letters with values above 127, such as 0xFF, without a
// narrowing error; a zero byte is kept too, where a literal would end.
std::string bytesOf(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

std::string littleEndian(uint32_t value)
{
    // Lowest byte first: 0xFFFFFFF0 gives F0 FF FF FF. The last shift needs no mask, since only
    // eight bits are left there.
    return bytesOf({ static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF), static_cast<int>((value >> 16) & 0xFF),
        static_cast<int>(value >> 24) });
}

// "Cr24", a version, then two lengths, padded to `size` bytes with "z".
std::string crxHeader(uint32_t version, uint32_t first, uint32_t second, size_t size)
{
    std::string bytes = "Cr24" + littleEndian(version) + littleEndian(first) + littleEndian(second);
    // The fixed fields take 16 bytes. The string is grown to at least that and then cut, so a size
    // of 17 leaves one "z" after the two lengths.
    bytes.resize(std::max(size, bytes.size()), 'z');
    return bytes.substr(0, size);
}

TEST(CrxToZip, readsEachLayoutByItsBytes)
{
    struct Case {
        const char* what;
        std::string package;
        std::optional<int> code; // None: accepted.
        std::string zip {};
    };
    // Version 3 has one length, so its zip starts at 12 + first: a length of 8 in 20 bytes leaves
    // nothing and gives code 5, a length of 7 leaves one "z". The other versions here have two, so
    // the zip starts at 16 + first + second: 10 and 14 reach the end of 40 bytes, 4 and 4 start it
    // at 24. In 32 bits 0xFFFFFFF0 + 0x20 would wrap to 16 and point at offset 32, inside the 40
    // bytes, so the sum must be taken wider.
    const Case cases[] = {
        { "four bytes of a zip", bytesOf({ 'P', 'K', 3, 4 }), 4 },
        { "a zip of five bytes is returned whole", bytesOf({ 'P', 'K', 3, 4, 9 }), std::nullopt, bytesOf({ 'P', 'K', 3, 4, 9 }) },
        { "P then not K is not read as CRX", "PXCr24aaaaaaaaaaaaaaaaaaaa", 4 },
        { "neither zip nor CRX", "hello, world", 4 },
        { "a CRX of 16 bytes", crxHeader(3, 0, 0, 16), 4 },
        { "a CRX of 17 bytes is read", crxHeader(3, 0, 0, 17), std::nullopt, crxHeader(3, 0, 0, 17).substr(12) },
        { "version 3 with an empty zip part", crxHeader(3, 20 - 12, 0, 20), 5 },
        { "version 3 with one byte of zip", crxHeader(3, 20 - 13, 0, 20), std::nullopt, "z" },
        { "version 3 whose header runs past the end", crxHeader(3, 0xFFFFFFFF, 0, 40), 5 },
        { "version 2 reaching the end", crxHeader(2, 10, 14, 40), 5 },
        { "version 2 past the end", crxHeader(2, 30, 30, 40), 5 },
        { "version 2 lengths that would wrap in 32 bits", crxHeader(2, 0xFFFFFFF0, 0x20, 40), 5 },
        { "version 2 with a zip part", crxHeader(2, 4, 4, 30), std::nullopt, crxHeader(2, 4, 4, 30).substr(24) },
        { "version 7 uses the version 2 layout", crxHeader(7, 2, 2, 24), std::nullopt, crxHeader(7, 2, 2, 24).substr(20) },
        { "version 0 uses the version 2 layout", crxHeader(0, 0, 0, 17), std::nullopt, "z" },
    };
    for (const auto& example : cases) {
        auto zip = crxToZip(example.package);
        if (example.code) {
            ASSERT_FALSE(zip) << example.what;
            EXPECT_EQ(zip.error().code, *example.code) << example.what;
            EXPECT_EQ(zip.error().domain, "Vantrel");
            EXPECT_EQ(zip.error().message, "Fichier d'extension invalide.") << example.what;
        } else {
            ASSERT_TRUE(zip) << example.what;
            EXPECT_EQ(zip.value(), example.zip) << example.what;
        }
    }
}

TEST(CrxToZip, givesTheArchiveOfTheCheckedInPackage)
{
    auto zip = crxToZip(readBytes(fixturePath("hello-extension.crx")));
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip.value().substr(0, 2), "PK");
}

TEST(VerifyCrx3, acceptsThePackageOfARealWriterUnderItsID)
{
    std::string package = readBytes(fixturePath("hello-extension.crx"));
    ASSERT_FALSE(package.empty());
    EXPECT_EQ(verifyCrx3(package, helloExtensionID), std::nullopt);
    EXPECT_EQ(verifyCrx3(readBytes(fixturePath("other-signer.crx")), otherSignerID), std::nullopt);
    // The id is the one a key's hash gives.
    TestKey key(fixturePath("hello-extension.pem"));
    EXPECT_EQ(extensionIDForPublicKey(key.publicKey()), helloExtensionID);
}

TEST(VerifyCrx3, refusesAnotherSignersPackageForTheRequestedID)
{
    // This package verifies under its own signer's id in the test above, so the id asked for is
    // what refuses it.
    auto refused = verifyCrx3(readBytes(fixturePath("other-signer.crx")), helloExtensionID);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, 4);
    EXPECT_EQ(refused->message, "Fichier d'extension invalide.");
}

TEST(VerifyCrx3, refusesAnyChangedByte)
{
    std::string package = readBytes(fixturePath("hello-extension.crx"));
    // Bytes 8 to 11 hold the header length, lowest first; reading two is enough while the
    // fixture's header stays under 65536 bytes. The casts keep a byte of 0x80 or more from turning
    // negative and spoiling the result.
    uint32_t headerLength = static_cast<unsigned char>(package[8]) | (static_cast<unsigned char>(package[9]) << 8);
    size_t archiveStart = 12 + headerLength;
    struct Place {
        const char* what;
        size_t offset;
    };
    // The labels fit the field order and sizes of this fixture: the key is reached from the front,
    // the signature and the signed id from the header's end. A regenerated package may need other
    // offsets.
    const Place places[] = {
        { "the version", 4 },
        { "the header length", 8 },
        { "inside the public key", 40 },
        { "inside the signature", 12 + headerLength - 60 },
        { "inside the signed id", 12 + headerLength - 5 },
        { "the archive's first byte", archiveStart },
        { "the middle of the archive", archiveStart + (package.size() - archiveStart) / 2 },
        { "the last byte", package.size() - 1 },
    };
    for (const auto& place : places) {
        std::string changed = package;
        changed[place.offset] = static_cast<char>(changed[place.offset] ^ 0x01);
        auto refused = verifyCrx3(changed, helloExtensionID);
        ASSERT_TRUE(refused) << place.what;
        EXPECT_EQ(refused->code, 4) << place.what;
    }
    // Cut short, or with bytes added.
    EXPECT_TRUE(verifyCrx3(package.substr(0, package.size() - 1), helloExtensionID));
    EXPECT_TRUE(verifyCrx3(package + "x", helloExtensionID));
}

TEST(VerifyCrx3, refusesPackagesThatProveNothing)
{
    TestKey key(fixturePath("hello-extension.pem"));
    // The archive comes from a good package, so the cases that carry it are refused for their
    // header or proofs, not for the archive.
    std::string zip = crxToZip(readBytes(fixturePath("hello-extension.crx"))).value();
    TestKey other(fixturePath("other-signer.pem"));
    struct Case {
        const char* what;
        std::string package;
    };
    Crx3Options wrongID;
    wrongID.declaredID = otherSignerID;
    Crx3Options forged;
    // The options hold pointers to the key, so `other` must live until the packages below are
    // built.
    forged.forgedBy = &other;
    // A second proof that does not verify spoils the package.
    Crx3Options spoiledExtra;
    spoiledExtra.extraSigners = { &other };
    spoiledExtra.spoilExtraSignatures = true;
    // The four headers written out as bytes declare as many bytes as they hold (6, 2, 3 and 2), so
    // it is their content that is refused, not their length. For instance 0xFF promises a further
    // varint byte that is not there, and 0x7F promises 127 bytes where one is left.
    const Case cases[] = {
        { "a bare zip", zip },
        { "a CRX2 package", makeCrx2(zip, key) },
        { "a header naming another id", makeCrx3(zip, key, wrongID) },
        { "the right key signed by another", makeCrx3(zip, key, forged) },
        { "a second proof that does not verify", makeCrx3(zip, key, spoiledExtra) },
        { "an empty package", "" },
        { "only the magic", "Cr24" },
        { "a header without proofs", "Cr24" + littleEndian(3) + littleEndian(6) + bytesOf({ 0x82, 0xF1, 0x04, 0x02, 0x0A, 0x00 }) + zip },
        { "a header length past the end", "Cr24" + littleEndian(3) + littleEndian(0xFFFFFFF0) + zip },
        { "a truncated varint", "Cr24" + littleEndian(3) + littleEndian(2) + bytesOf({ 0x12, 0xFF }) + zip },
        { "a field longer than the header", "Cr24" + littleEndian(3) + littleEndian(3) + bytesOf({ 0x12, 0x7F, 0x00 }) + zip },
        { "a group field", "Cr24" + littleEndian(3) + littleEndian(2) + bytesOf({ 0x13, 0x00 }) + zip },
    };
    for (const auto& example : cases) {
        auto refused = verifyCrx3(example.package, helloExtensionID);
        ASSERT_TRUE(refused) << example.what;
        EXPECT_EQ(refused->code, 4) << example.what;
    }
}

TEST(VerifyCrx3, acceptsAnECDSAKeyAndASecondValidProof)
{
    std::string zip = makeZip(minimalExtensionEntries());
    auto ecKey = TestKey::freshEC();
    EXPECT_EQ(verifyCrx3(makeCrx3(zip, ecKey), ecKey.extensionID()), std::nullopt);

    // The developer's proof and a publisher's proof, both valid.
    TestKey developer(fixturePath("hello-extension.pem"));
    TestKey publisher(fixturePath("other-signer.pem"));
    Crx3Options twoProofs;
    twoProofs.extraSigners = { &publisher };
    EXPECT_EQ(verifyCrx3(makeCrx3(zip, developer, twoProofs), helloExtensionID), std::nullopt);

    // The publisher alone, naming the developer's id, proves nothing.
    Crx3Options publisherOnly;
    publisherOnly.declaredID = helloExtensionID;
    EXPECT_TRUE(verifyCrx3(makeCrx3(zip, publisher, publisherOnly), helloExtensionID));
}

}
}
