/*
 * Turns type names from model text into IfcType values and back. Parsing upper-cases the text and
 * looks it up in a registry built once from the macro's name list; a name with no match is kept as
 * written in an unknown type. The naming methods read the same registry or name array by code, and
 * the two predicates classify purely by code. The array position of a name is its numeric code, so
 * both directions depend on that order.
 */
#include "ostrel/model/ifc_type.hpp"

#include <array>
#include <string>
#include <unordered_map>

#include "ostrel/model/types.hpp"
#include "ostrel/model/unicode.hpp"

namespace ostrel_model {
namespace {

// The position of a name here is used as its TypeCode value, so the order of the list and of the
// enumerators must agree.
constexpr std::array<std::string_view, kRecognisedTypeCount> kNames = {
#define OSTREL_NAME_ENTRY(name) std::string_view(#name),
    OSTREL_IFC_TYPES(OSTREL_NAME_ENTRY)
#undef OSTREL_NAME_ENTRY
};

struct Registry {
    std::array<std::string, kRecognisedTypeCount> upper;
    // The keys are views into the strings of upper, so that array must be filled before its
    // entries are inserted and must stay where it is; a copied Registry would hold keys pointing
    // into the old one.
    std::unordered_map<std::string_view, TypeCode> by_key;
    // Marks the codes whose upper-case name IfcType::name() gives out; the other codes are
    // reported there as "UNKNOWN".
    std::array<bool, kRecognisedTypeCount> has_step_name{};

    Registry() {
        by_key.reserve(kRecognisedTypeCount * 2);
        for (std::size_t i = 0; i < kRecognisedTypeCount; ++i) {
            upper[i] = unicode::to_upper(kNames[i]);
            by_key.emplace(upper[i], static_cast<TypeCode>(i));
        }
        using T = TypeCode;
        for (T t : {T::IfcProject, T::IfcSite, T::IfcBuilding, T::IfcBuildingStorey, T::IfcSpace, T::IfcWall,
                    T::IfcWallStandardCase, T::IfcCurtainWall, T::IfcSlab, T::IfcRoof, T::IfcBeam, T::IfcColumn,
                    T::IfcDoor, T::IfcWindow, T::IfcStair, T::IfcStairFlight, T::IfcRamp, T::IfcRampFlight,
                    T::IfcRailing, T::IfcCovering, T::IfcPlate, T::IfcMember, T::IfcFooting, T::IfcPile,
                    T::IfcBuildingElementProxy, T::IfcElementAssembly, T::IfcDistributionElement,
                    T::IfcFlowTerminal, T::IfcFlowSegment, T::IfcFlowFitting, T::IfcFlowController,
                    T::IfcFurnishingElement, T::IfcFurniture, T::IfcOpeningElement, T::IfcExtrudedAreaSolid,
                    T::IfcFacetedBrep, T::IfcTriangulatedFaceSet, T::IfcBooleanClippingResult, T::IfcMappedItem,
                    T::IfcLightFixture, T::IfcLightFixtureType, T::IfcLightSourceAmbient,
                    T::IfcLightSourceDirectional, T::IfcLightSourceGoniometric, T::IfcLightSourcePositional,
                    T::IfcLightSourceSpot})
            has_step_name[static_cast<std::size_t>(t)] = true;
    }
};

// Built on first use and shared afterwards; initialisation of a function-local static is
// thread-safe, and later readers need no lock because the result is const.
const Registry& registry() {
    static const Registry r;
    return r;
}

bool ascii_only(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

// Indexes without a check, so callers must rule out an unknown code first, as debug_name does.
std::string_view type_code_name(TypeCode code) { return kNames[static_cast<std::size_t>(code)]; }

IfcType IfcType::parse(std::string_view text) {
    const Registry& reg = registry();
    // Every key is ASCII, and only a handful of non-ASCII characters upper-case into ASCII, so
    // non-ASCII text takes the full mapping while the common case stays on a stack buffer.
    if (text.size() <= 64 && ascii_only(text)) {
        // Must be as large as the length limit in the test above, because the loop writes one byte
        // for each input byte.
        char buf[64];
        for (std::size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            buf[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        }
        // "IfcWall", "ifcwall" and "IFCWALL" all reach this lookup as "IFCWALL". The view into buf
        // is only needed during the call.
        auto it = reg.by_key.find(std::string_view(buf, text.size()));
        if (it != reg.by_key.end()) return IfcType(it->second);
        // The caller's spelling is kept rather than the upper-cased one, so the name can be
        // written out again unchanged.
        return unknown(std::string(text));
    }
    // Also taken by ASCII text longer than 64 bytes. The full mapping matters for a character such
    // as the dotless i (U+0131), whose upper case is a plain I.
    std::string upper = unicode::to_upper(text);
    auto it = reg.by_key.find(upper);
    if (it != reg.by_key.end()) return IfcType(it->second);
    return unknown(std::string(text));
}

std::string_view IfcType::name() const {
    // This view refers to the type's own unknown_name_ and must not outlive it, while the views
    // returned below refer to static storage.
    if (is_unknown()) return unknown_name_;
    std::size_t i = static_cast<std::size_t>(code_);
    const Registry& reg = registry();
    // A type can be recognised and still have no name here: IfcFacility gives "UNKNOWN", though
    // debug_name gives "IfcFacility".
    return reg.has_step_name[i] ? std::string_view(reg.upper[i]) : std::string_view("UNKNOWN");
}

std::string IfcType::debug_name() const {
    if (!is_unknown()) return std::string(type_code_name(code_));
    std::string out = "Unknown(";
    // The name is quoted and escaped, so an unmatched IFCFOO is shown as Unknown("IFCFOO").
    append_debug_quoted(out, unknown_name_);
    out.push_back(')');
    return out;
}

bool IfcType::is_spatial() const noexcept {
    switch (code_) {
        case TypeCode::IfcProject: case TypeCode::IfcSite: case TypeCode::IfcBuilding:
        case TypeCode::IfcBuildingStorey: case TypeCode::IfcSpace: case TypeCode::IfcFacility:
        case TypeCode::IfcFacilityPart:
            return true;
        // A newly added type code is non-spatial until it is listed above.
        default:
            return false;
    }
}

bool IfcType::has_geometry() const noexcept {
    switch (code_) {
        case TypeCode::IfcWall: case TypeCode::IfcWallStandardCase: case TypeCode::IfcCurtainWall:
        case TypeCode::IfcSlab: case TypeCode::IfcRoof: case TypeCode::IfcBeam: case TypeCode::IfcColumn:
        case TypeCode::IfcDoor: case TypeCode::IfcWindow: case TypeCode::IfcStair: case TypeCode::IfcStairFlight:
        case TypeCode::IfcRamp: case TypeCode::IfcRampFlight: case TypeCode::IfcRailing:
        case TypeCode::IfcCovering: case TypeCode::IfcPlate: case TypeCode::IfcMember: case TypeCode::IfcFooting:
        case TypeCode::IfcPile: case TypeCode::IfcBuildingElementProxy: case TypeCode::IfcDistributionElement:
        case TypeCode::IfcFlowTerminal: case TypeCode::IfcFlowSegment: case TypeCode::IfcFlowFitting:
        case TypeCode::IfcFurnishingElement: case TypeCode::IfcFurniture: case TypeCode::IfcOpeningElement:
        case TypeCode::IfcLightFixture:
            return true;
        // This list is separate from the one in Registry: IfcElementAssembly and IfcFlowController
        // have a step name there but give false here.
        default:
            return false;
    }
}

}  // namespace ostrel_model
