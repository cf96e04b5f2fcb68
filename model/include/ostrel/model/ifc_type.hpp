/*
 * Represents an entity type as a small numeric code plus, for names outside the list, the text
 * itself. One macro list generates the TypeCode enumerators, so the order of the list fixes the
 * numeric codes, and Unknown closes the enumeration. An IfcType comes from a code, from a name
 * wrapped as unknown, or from parse, and is then queried, compared or hashed. Equality and
 * IfcTypeHash split the same way, using the code alone for recognised types and the carried name
 * for Unknown, so an IfcType can be a key in unordered containers.
 */
#pragma once
// The closed list of IFC entity types known by name, plus Unknown carrying any other name.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ostrel_model {

// X-macro of the 230 recognised types in variant order.
#define OSTREL_IFC_TYPES(X)                                                                       \
    X(IfcProject) X(IfcSite) X(IfcBuilding) X(IfcBuildingStorey) X(IfcSpace) X(IfcWall)             \
    X(IfcWallStandardCase) X(IfcCurtainWall) X(IfcSlab) X(IfcRoof) X(IfcBeam) X(IfcColumn)          \
    X(IfcDoor) X(IfcWindow) X(IfcStair) X(IfcStairFlight) X(IfcRamp) X(IfcRampFlight)               \
    X(IfcRailing) X(IfcCovering) X(IfcPlate) X(IfcMember) X(IfcFooting) X(IfcPile)                  \
    X(IfcBuildingElementProxy) X(IfcElementAssembly) X(IfcDistributionElement)                      \
    X(IfcDistributionFlowElement) X(IfcFlowTerminal) X(IfcFlowSegment) X(IfcFlowFitting)            \
    X(IfcFlowController) X(IfcFlowMovingDevice) X(IfcFlowStorageDevice) X(IfcFlowTreatmentDevice)   \
    X(IfcEnergyConversionDevice) X(IfcDistributionControlElement) X(IfcFurnishingElement)           \
    X(IfcFurniture) X(IfcSystemFurnitureElement) X(IfcOpeningElement) X(IfcOpeningStandardCase)     \
    X(IfcVoidingFeature) X(IfcProjectionElement) X(IfcExtrudedAreaSolid)                            \
    X(IfcExtrudedAreaSolidTapered) X(IfcRevolvedAreaSolid) X(IfcRevolvedAreaSolidTapered)           \
    X(IfcSweptDiskSolid) X(IfcSweptDiskSolidPolygonal) X(IfcSurfaceCurveSweptAreaSolid)             \
    X(IfcFixedReferenceSweptAreaSolid) X(IfcFacetedBrep) X(IfcFacetedBrepWithVoids)                 \
    X(IfcAdvancedBrep) X(IfcAdvancedBrepWithVoids) X(IfcTriangulatedFaceSet)                        \
    X(IfcPolygonalFaceSet) X(IfcTessellatedFaceSet) X(IfcBooleanResult) X(IfcBooleanClippingResult) \
    X(IfcMappedItem) X(IfcRepresentationMap) X(IfcBlock) X(IfcRectangularPyramid)                   \
    X(IfcRightCircularCone) X(IfcRightCircularCylinder) X(IfcSphere) X(IfcHalfSpaceSolid)           \
    X(IfcPolygonalBoundedHalfSpace) X(IfcBoxedHalfSpace) X(IfcArbitraryClosedProfileDef)            \
    X(IfcArbitraryProfileDefWithVoids) X(IfcRectangleProfileDef) X(IfcRectangleHollowProfileDef)    \
    X(IfcCircleProfileDef) X(IfcCircleHollowProfileDef) X(IfcEllipseProfileDef)                     \
    X(IfcIShapeProfileDef) X(IfcLShapeProfileDef) X(IfcTShapeProfileDef) X(IfcUShapeProfileDef)     \
    X(IfcCShapeProfileDef) X(IfcZShapeProfileDef) X(IfcAsymmetricIShapeProfileDef)                  \
    X(IfcTrapeziumProfileDef) X(IfcCompositeProfileDef) X(IfcDerivedProfileDef)                     \
    X(IfcCenterLineProfileDef) X(IfcPolyline) X(IfcCompositeCurve) X(IfcCompositeCurveSegment)      \
    X(IfcTrimmedCurve) X(IfcCircle) X(IfcEllipse) X(IfcLine) X(IfcBSplineCurve)                     \
    X(IfcBSplineCurveWithKnots) X(IfcRationalBSplineCurveWithKnots) X(IfcIndexedPolyCurve)          \
    X(IfcPlane) X(IfcCurveBoundedPlane) X(IfcCylindricalSurface) X(IfcBSplineSurface)               \
    X(IfcBSplineSurfaceWithKnots) X(IfcRationalBSplineSurfaceWithKnots) X(IfcCartesianPoint)        \
    X(IfcDirection) X(IfcVector) X(IfcCartesianPointList2D) X(IfcCartesianPointList3D)              \
    X(IfcAxis2Placement2D) X(IfcAxis2Placement3D) X(IfcLocalPlacement)                              \
    X(IfcCartesianTransformationOperator3D) X(IfcCartesianTransformationOperator3DnonUniform)       \
    X(IfcShapeRepresentation) X(IfcProductDefinitionShape) X(IfcGeometricRepresentationContext)     \
    X(IfcGeometricRepresentationSubContext) X(IfcClosedShell) X(IfcOpenShell) X(IfcFace)            \
    X(IfcFaceBound) X(IfcFaceOuterBound) X(IfcPolyLoop) X(IfcEdgeLoop) X(IfcOrientedEdge)           \
    X(IfcEdgeCurve) X(IfcVertexPoint) X(IfcConnectedFaceSet) X(IfcRelContainedInSpatialStructure)   \
    X(IfcRelAggregates) X(IfcRelDefinesByProperties) X(IfcRelDefinesByType)                         \
    X(IfcRelAssociatesMaterial) X(IfcRelVoidsElement) X(IfcRelFillsElement)                         \
    X(IfcRelConnectsPathElements) X(IfcRelSpaceBoundary) X(IfcRelAssignsToGroup) X(IfcPropertySet)  \
    X(IfcPropertySingleValue) X(IfcPropertyEnumeratedValue) X(IfcPropertyBoundedValue)             \
    X(IfcPropertyListValue) X(IfcPropertyTableValue) X(IfcComplexProperty) X(IfcElementQuantity)    \
    X(IfcQuantityLength) X(IfcQuantityArea) X(IfcQuantityVolume) X(IfcQuantityCount)                \
    X(IfcQuantityWeight) X(IfcQuantityTime) X(IfcMaterial) X(IfcMaterialLayer)                      \
    X(IfcMaterialLayerSet) X(IfcMaterialLayerSetUsage) X(IfcMaterialList)                           \
    X(IfcMaterialConstituentSet) X(IfcMaterialConstituent) X(IfcMaterialProfile)                    \
    X(IfcMaterialProfileSet) X(IfcMaterialProfileSetUsage) X(IfcStyledItem) X(IfcSurfaceStyle)      \
    X(IfcSurfaceStyleRendering) X(IfcColourRgb) X(IfcPresentationLayerAssignment)                   \
    X(IfcLightFixture) X(IfcLightFixtureType) X(IfcLightSource) X(IfcLightSourceAmbient)            \
    X(IfcLightSourceDirectional) X(IfcLightSourceGoniometric) X(IfcLightSourcePositional)           \
    X(IfcLightSourceSpot) X(IfcLightIntensityDistribution) X(IfcLightDistributionData)              \
    X(IfcUnitAssignment) X(IfcSIUnit) X(IfcConversionBasedUnit) X(IfcDerivedUnit)                   \
    X(IfcMeasureWithUnit) X(IfcWallType) X(IfcSlabType) X(IfcBeamType) X(IfcColumnType)             \
    X(IfcDoorType) X(IfcWindowType) X(IfcCoveringType) X(IfcRailingType) X(IfcStairType)            \
    X(IfcStairFlightType) X(IfcRampType) X(IfcRampFlightType) X(IfcRoofType) X(IfcMemberType)       \
    X(IfcPlateType) X(IfcFootingType) X(IfcPileType) X(IfcBuildingElementProxyType)                 \
    X(IfcAlignment) X(IfcAlignmentCant) X(IfcAlignmentHorizontal) X(IfcAlignmentVertical)           \
    X(IfcAlignmentSegment) X(IfcRoad) X(IfcRoadPart) X(IfcBridge) X(IfcBridgePart) X(IfcRailway)    \
    X(IfcRailwayPart) X(IfcFacility) X(IfcFacilityPart) X(IfcGeotechnicalElement) X(IfcBorehole)    \
    X(IfcGeomodel) X(IfcGeoslice) X(IfcSolidStratum) X(IfcVoidStratum) X(IfcWaterStratum)           \
    X(IfcEarthworksCut) X(IfcEarthworksFill) X(IfcEarthworksElement) X(IfcPavement) X(IfcCourse)    \
    X(IfcKerb) X(IfcDeepFoundation)

// Codes count up from 0 in list order: IfcProject is 0, IfcSite is 1, IfcBuilding is 2. Inserting
// or moving a list entry renumbers those after it, so a number kept outside the program would then
// mean another type.
enum class TypeCode : uint16_t {
// Turns each list entry into an enumerator with a trailing comma, which is why Unknown can follow
// the expansion directly. It is undefined again right after use, so the name stays free for other
// expansions.
#define OSTREL_ENUM_ENTRY(name) name,
    OSTREL_IFC_TYPES(OSTREL_ENUM_ENTRY)
#undef OSTREL_ENUM_ENTRY
    Unknown
};

// Equals the length of the list only because Unknown comes straight after the last entry and no
// enumerator has an explicit value. Recognised codes are therefore exactly 0 up to this count
// minus one, which suits arrays indexed by code.
inline constexpr std::size_t kRecognisedTypeCount = static_cast<std::size_t>(TypeCode::Unknown);

// A value type with two states: a recognised code, or Unknown together with a name. Check
// is_unknown before relying on the code, as one Unknown code is shared by all unlisted names.
class IfcType {
public:
    // The default is Unknown with an empty name, which equals IfcType(TypeCode::Unknown) but no
    // Unknown that carries text.
    IfcType() : code_(TypeCode::Unknown) {}
    // Being implicit, it lets a bare TypeCode be passed where a const IfcType& is expected, as in
    // a lookup by type.
    IfcType(TypeCode code) : code_(code) {}  // NOLINT: implicit on purpose, types read like tags
    // Wraps the name without looking it up in the list: unknown("IfcWall") stays Unknown and does
    // not equal TypeCode::IfcWall. Use parse when the text may name a recognised type.
    static IfcType unknown(std::string name) {
        IfcType t;
        t.unknown_name_ = std::move(name);
        return t;
    }

    // Case-insensitive recognition; an unrecognised name is kept exactly as passed.
    static IfcType parse(std::string_view text);

    TypeCode code() const noexcept { return code_; }
    bool is_unknown() const noexcept { return code_ == TypeCode::Unknown; }
    // Refers to the member itself, so the reference, or a string_view made from it, must not
    // outlive this object. It is empty for a type built from a code.
    const std::string& unknown_name() const noexcept { return unknown_name_; }

    // Upper-case STEP name for the 46 types that have one, "UNKNOWN" for the other recognised
    // types, the carried text for Unknown.
    std::string_view name() const;
    // Mixed-case display name (IfcBuildingStorey) or Unknown("TEXT").
    std::string debug_name() const;
    bool is_spatial() const noexcept;
    bool has_geometry() const noexcept;

    // Names count only when both sides are Unknown, and then they are compared exactly:
    // unknown("IfcFoo") and unknown("IFCFOO") differ, although recognition by parse ignores case.
    bool operator==(const IfcType& o) const noexcept {
        return code_ == o.code_ && (code_ != TypeCode::Unknown || unknown_name_ == o.unknown_name_);
    }
    // Compares the code and ignores any carried name, so unknown("IFCFOO") == TypeCode::Unknown is
    // true. Without this overload the code would convert to an IfcType with an empty name, and the
    // same comparison would be false.
    bool operator==(TypeCode c) const noexcept { return code_ == c; }

private:
    TypeCode code_;
    // Has meaning only while code_ is Unknown; equality and the hash skip it otherwise.
    std::string unknown_name_;
};

// Mixed-case name of a recognised code.
std::string_view type_code_name(TypeCode code);

// Must stay in step with operator==: whatever equality ignores, the hash must ignore too, or equal
// keys could land in different buckets.
struct IfcTypeHash {
    std::size_t operator()(const IfcType& t) const noexcept {
        // The code serves as the hash, so IfcSite gives 1 and recognised types never collide with
        // one another.
        if (!t.is_unknown()) return static_cast<std::size_t>(t.code());
        return std::hash<std::string>{}(t.unknown_name()) ^ 0x9e3779b97f4a7c15ULL;
    }
};

}  // namespace ostrel_model
