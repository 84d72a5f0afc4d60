/*
 * Takes the zip archive out of an extension package and checks the signatures of a CRX3 one.
 * crxToZip only works out where the archive starts and verifies nothing. verifyCrx3 reads the
 * header with ProtoReader, compares the id in its signed part with the expected one, then checks
 * each proof over that signed part and the archive. The parsed pieces are views into the package,
 * so its bytes must outlive them.
 */
#include "extensions/CrxPackage.h"

#include "extensions/ExtensionErrors.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vantrel {

namespace {

// The caller must have checked that four bytes exist at the offset. Each goes through unsigned
// char first, because a negative char would spread its sign over the higher bytes.
uint32_t readLittleEndian32(std::string_view bytes, size_t offset)
{
    auto byte = [&](size_t index) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + index])); };
    return byte(0) | (byte(1) << 8) | (byte(2) << 16) | (byte(3) << 24);
}

Error invalid()
{
    return extensionError(ExtensionErrorCode::invalidPackage);
}

// A reader of the few protocol-buffer messages of a CRX3 header. It never
// reads past its bytes: every length is checked against what is left.
class ProtoReader {
public:
    explicit ProtoReader(std::string_view bytes)
        : m_bytes(bytes)
    {
    }

    bool atEnd() const { return m_offset >= m_bytes.size(); }

    // Reads a field's key; false at the end or on a malformed key.
    bool nextField(uint64_t& number, int& wireType)
    {
        uint64_t key = 0;
        if (!readVarint(key))
            return false;
        // The low three bits are the wire type and the rest is the field number: key 0x12 gives
        // field 2, wire type 2. Field number 0 is not valid in protocol buffers.
        number = key >> 3;
        wireType = static_cast<int>(key & 7);
        return number != 0;
    }

    bool readVarint(uint64_t& value)
    {
        // Seven bits per byte, lowest first, with the top bit saying that more follows: 0xAC 0x02
        // gives 44 + (2 << 7) = 300. After ten bytes without an end the number is refused.
        value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_offset >= m_bytes.size())
                return false;
            auto byte = static_cast<unsigned char>(m_bytes[m_offset++]);
            value |= static_cast<uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return true;
        }
        return false;
    }

    bool readBytes(std::string_view& value)
    {
        uint64_t length = 0;
        // Compares with what is left instead of adding to the offset, since a huge length could
        // wrap the sum. m_offset never passes the size, so the subtraction cannot wrap.
        if (!readVarint(length) || length > m_bytes.size() - m_offset)
            return false;
        value = m_bytes.substr(m_offset, static_cast<size_t>(length));
        m_offset += static_cast<size_t>(length);
        return true;
    }

    // Skips the value of a field that is not read.
    bool skip(int wireType)
    {
        switch (wireType) {
        case 0: {
            uint64_t ignored = 0;
            return readVarint(ignored);
        }
        case 1:
            return advance(8);
        case 2: {
            std::string_view ignored;
            return readBytes(ignored);
        }
        case 5:
            return advance(4);
        default:
            // Groups are not used by these messages.
            return false;
        }
    }

private:
    // The same bound as in readBytes, for values of fixed width.
    bool advance(size_t count)
    {
        if (count > m_bytes.size() - m_offset)
            return false;
        m_offset += count;
        return true;
    }

    std::string_view m_bytes;
    size_t m_offset { 0 };
};

enum class ProofKind { rsa, ecdsa };

// The kind comes from the header's field number, not from the key; verifyProof checks that the two
// agree. Both views point into the package.
struct Proof {
    ProofKind kind;
    std::string_view publicKey;
    std::string_view signature;
};

struct Header {
    std::vector<Proof> proofs;
    std::optional<std::string_view> signedHeaderData;
};

// Real packages carry one or two proofs (the developer's and the store's);
// a header with many more was not made by a package writer.
constexpr size_t maximumProofs = 8;

// CrxFileHeader: 2 sha256_with_rsa, 3 sha256_with_ecdsa (AsymmetricKeyProof:
// 1 public_key, 2 signature), 10000 signed_header_data. Other fields are
// skipped.
std::optional<Header> parseHeader(std::string_view bytes)
{
    // One malformed field refuses the whole header. A known number with another wire type is
    // skipped like an unknown field. If the signed data, or a key or signature within a proof, is
    // given twice, the last one counts.
    Header header;
    ProtoReader reader(bytes);
    while (!reader.atEnd()) {
        uint64_t number = 0;
        int wireType = 0;
        if (!reader.nextField(number, wireType))
            return std::nullopt;
        if ((number == 2 || number == 3) && wireType == 2) {
            std::string_view message;
            if (!reader.readBytes(message) || header.proofs.size() >= maximumProofs)
                return std::nullopt;
            Proof proof { number == 2 ? ProofKind::rsa : ProofKind::ecdsa, {}, {} };
            ProtoReader proofReader(message);
            while (!proofReader.atEnd()) {
                uint64_t proofField = 0;
                int proofWireType = 0;
                if (!proofReader.nextField(proofField, proofWireType))
                    return std::nullopt;
                if (proofField == 1 && proofWireType == 2) {
                    if (!proofReader.readBytes(proof.publicKey))
                        return std::nullopt;
                } else if (proofField == 2 && proofWireType == 2) {
                    if (!proofReader.readBytes(proof.signature))
                        return std::nullopt;
                } else if (!proofReader.skip(proofWireType)) {
                    return std::nullopt;
                }
            }
            header.proofs.push_back(proof);
        } else if (number == 10000 && wireType == 2) {
            std::string_view data;
            if (!reader.readBytes(data))
                return std::nullopt;
            header.signedHeaderData = data;
        } else if (!reader.skip(wireType)) {
            return std::nullopt;
        }
    }
    return header;
}

// SignedData: 1 crx_id (16 bytes).
std::optional<std::string_view> signedCrxID(std::string_view bytes)
{
    // The length is left to the caller: verifyCrx3 demands 16 bytes.
    std::optional<std::string_view> id;
    ProtoReader reader(bytes);
    while (!reader.atEnd()) {
        uint64_t number = 0;
        int wireType = 0;
        if (!reader.nextField(number, wireType))
            return std::nullopt;
        if (number == 1 && wireType == 2) {
            std::string_view value;
            if (!reader.readBytes(value))
                return std::nullopt;
            id = value;
        } else if (!reader.skip(wireType)) {
            return std::nullopt;
        }
    }
    return id;
}

std::string idFromHashPrefix(const unsigned char* bytes, size_t count)
{
    // Each byte gives two letters, high nibble first: 0x3F becomes "dp". Sixteen bytes make the 32
    // letters of an id.
    std::string id;
    id.reserve(count * 2);
    for (size_t index = 0; index < count; ++index) {
        id.push_back(static_cast<char>('a' + (bytes[index] >> 4)));
        id.push_back(static_cast<char>('a' + (bytes[index] & 0x0F)));
    }
    return id;
}

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

bool verifyProof(const Proof& proof, std::string_view signedHeaderData, std::string_view archive)
{
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(proof.publicKey.data());
    // d2i_PUBKEY moves the cursor past what it parsed, which the next test uses to find trailing
    // bytes.
    const unsigned char* cursor = keyBytes;
    std::unique_ptr<EVP_PKEY, KeyFree> key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(proof.publicKey.size())));
    // The whole field must be the key, nothing after it.
    if (!key || cursor != keyBytes + proof.publicKey.size())
        return false;
    // A proof listed as RSA must hold an RSA key, and one listed as ECDSA an elliptic-curve key.
    int type = EVP_PKEY_get_base_id(key.get());
    if ((proof.kind == ProofKind::rsa && type != EVP_PKEY_RSA) || (proof.kind == ProofKind::ecdsa && type != EVP_PKEY_EC))
        return false;

    std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return false;
    // The signed message is the preamble (16 bytes with its zero), the length of the signed data
    // in four little-endian bytes, that data, then the archive. Signed data of 18 bytes gives the
    // length bytes 12 00 00 00 in hex. Another order or byte order would make genuine signatures
    // fail.
    static constexpr char preamble[] = "CRX3 SignedData";
    unsigned char length[4];
    auto size = static_cast<uint32_t>(signedHeaderData.size());
    for (int index = 0; index < 4; ++index)
        length[index] = static_cast<unsigned char>((size >> (8 * index)) & 0xFF);
    // The preamble is signed with its terminating zero byte.
    if (EVP_DigestVerifyUpdate(context.get(), preamble, sizeof(preamble)) != 1
        || EVP_DigestVerifyUpdate(context.get(), length, sizeof(length)) != 1
        || EVP_DigestVerifyUpdate(context.get(), signedHeaderData.data(), signedHeaderData.size()) != 1
        || EVP_DigestVerifyUpdate(context.get(), archive.data(), archive.size()) != 1)
        return false;
    // OpenSSL returns 0 or a negative number on failure, so only 1 may count as success.
    return EVP_DigestVerifyFinal(context.get(), reinterpret_cast<const unsigned char*>(proof.signature.data()), proof.signature.size()) == 1;
}

}

Expected<std::string> crxToZip(std::string_view package)
{
    size_t n = package.size();
    if (n < 5)
        return invalid();
    // A plain zip is handed back whole, as a copy.
    if (package[0] == 'P') {
        if (package[1] == 'K')
            return std::string(package);
        return invalid();
    }
    // The longer fixed header takes 16 bytes, so 17 leaves at least one after it and covers the
    // reads up to offset 15.
    if (n < 17 || package.substr(0, 4) != "Cr24")
        return invalid();
    uint32_t version = readLittleEndian32(package, 4);
    // Summed in 64 bits, as two 32-bit lengths could wrap in 32. A version 3 header of 100 bytes
    // puts the archive at 112; a version 2 key of 294 bytes and signature of 256 put it at 16 +
    // 294 + 256 = 566.
    uint64_t start = 0;
    if (version == 3)
        start = 12 + static_cast<uint64_t>(readLittleEndian32(package, 8));
    else
        start = 16 + static_cast<uint64_t>(readLittleEndian32(package, 8)) + static_cast<uint64_t>(readLittleEndian32(package, 12));
    if (start >= n)
        return extensionError(ExtensionErrorCode::emptyArchive);
    return std::string(package.substr(static_cast<size_t>(start)));
}

std::optional<Error> verifyCrx3(std::string_view package, const std::string& expectedID)
{
    if (package.size() < 12 || package.substr(0, 4) != "Cr24" || readLittleEndian32(package, 4) != 3)
        return invalid();
    uint64_t headerLength = readLittleEndian32(package, 8);
    // The size is at least 12 here, so the subtraction cannot wrap. Equality is refused too,
    // because it would leave no archive byte.
    if (headerLength >= package.size() - 12)
        return invalid();
    std::string_view headerBytes = package.substr(12, static_cast<size_t>(headerLength));
    std::string_view archive = package.substr(12 + static_cast<size_t>(headerLength));

    auto header = parseHeader(headerBytes);
    if (!header || !header->signedHeaderData || header->proofs.empty())
        return invalid();
    // The id is read before any signature is checked. It counts only because the loop below then
    // verifies these same bytes.
    auto signedID = signedCrxID(*header->signedHeaderData);
    if (!signedID || signedID->size() != 16)
        return invalid();
    std::string declaredID = idFromHashPrefix(reinterpret_cast<const unsigned char*>(signedID->data()), signedID->size());
    if (declaredID != expectedID)
        return invalid();

    // A proof by a key of another id, such as the store's, must verify as well but does not make
    // up for a missing developer proof.
    bool developerProof = false;
    for (const auto& proof : header->proofs) {
        if (!verifyProof(proof, *header->signedHeaderData, archive))
            return invalid();
        if (extensionIDForPublicKey(proof.publicKey) == declaredID)
            developerProof = true;
    }
    if (!developerProof)
        return invalid();
    return std::nullopt;
}

std::string extensionIDForPublicKey(std::string_view publicKey)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size(), digest);
    // Only the first 16 of the digest's 32 bytes go into the id.
    return idFromHashPrefix(digest, 16);
}

}
