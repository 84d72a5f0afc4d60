// Extension packages as the store hands them over: a bare zip archive or a
// CRX package of any version. The archive found is the package's own tail
// (the header never makes bytes up), and no package made without the
// extension's key passes the signature check: the expected id below is
// made from a key nobody holds.
#include "FuzzSupport.h"
#include "extensions/CrxPackage.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view package = fuzz::text(data, size);
    auto zip = crxToZip(package);
    if (zip) {
        fuzz::check(!zip->empty() && zip->size() <= package.size(), "the archive is empty or larger than its package");
        fuzz::check(package.ends_with(*zip), "the archive is not the package's tail");
    }
    fuzz::check(verifyCrx3(package, "pppppppppppppppppppppppppppppppp").has_value(), "a package passed the check without the key");
    std::string id = extensionIDForPublicKey(package);
    fuzz::check(id.size() == 32, "an extension id of another length than 32");
    for (char c : id)
        fuzz::check(c >= 'a' && c <= 'p', "an extension id letter outside a to p");
    return 0;
}
