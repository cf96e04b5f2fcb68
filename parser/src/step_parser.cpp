/*
 * Runs a whole parse in order: index the text, set up the resolver, read the unit scale, build the
 * property and spatial readers, then read the header. All of them rest on the resolver, apart from
 * the header, which is read from the raw text. An optional observer is told of each phase.
 */
#include "ostrel/parser/step_parser.hpp"

#include "ostrel/parser/scanner.hpp"
#include "ostrel/parser/units.hpp"

namespace ostrel_parser {

ostrel_model::Result<ostrel_model::SharedModel, ostrel_model::ParseError> StepParser::parse(
    std::string_view content) const {
    return ostrel_model::SharedModel(run(content));
}

// Takes a copy of the text, so the model does not depend on the caller's buffer.
std::shared_ptr<const ParsedModel> StepParser::run(std::string_view content, const ProgressObserver* observer) const {
    return run(SharedText::copy_of(content), observer);
}

std::shared_ptr<const ParsedModel> StepParser::run(SharedText shared, const ProgressObserver* observer) const {
    // Taken before `shared` is moved into the resolver, because the header is still read from this
    // view near the end.
    const std::string_view content = shared.view;
    auto report = [observer](std::string_view phase, float percent) {
        if (observer) (*observer)(phase, percent);
    };
    report("Scanning entities", 0.0f);
    // One scan builds the entity index and the type index together; the two phases are still
    // reported in order.
    IndexedContent indexed = build_indexes(content);
    report("Building index", 20.0f);
    report("Indexing types", 40.0f);
    auto resolver = std::make_shared<const ResolverImpl>(std::move(shared), std::move(indexed.entities),
                                                         std::move(indexed.types), indexed.summary);
    double unit_scale = extract_unit_scale(*resolver);
    report("Extracting units", 50.0f);
    // With the properties option off the reader answers from empty indexes.
    auto properties = std::make_shared<const PropertyReaderImpl>(resolver, properties_ || observer);
    report("Building property index", 60.0f);
    report("Building spatial structure", 70.0f);
    std::shared_ptr<const SpatialQueryImpl> spatial;
    // An observer turns the tree on even when the option is off, just as it does for properties
    // above. Otherwise an empty query object stands in, so the model gets a non-null pointer
    // either way.
    if (spatial_tree_ || observer) spatial = SpatialQueryImpl::build(resolver);
    else spatial = std::make_shared<const SpatialQueryImpl>();
    report("Processing metadata", 90.0f);
    HeaderInfo header = parse_header(content);
    ostrel_model::ModelMetadata metadata;
    metadata.schema_version = std::move(header.schema_version);
    metadata.file_name = std::move(header.file_name);
    metadata.timestamp = std::move(header.timestamp);
    metadata.author = std::move(header.author);
    metadata.organization = std::move(header.organization);
    metadata.preprocessor_version = std::move(header.preprocessor_version);
    metadata.originating_system = std::move(header.originating_system);
    report("Complete", 100.0f);
    // The resolver pointer can be moved now: the steps that needed it have run.
    return std::make_shared<const ParsedModel>(std::move(resolver), std::move(properties), std::move(spatial),
                                               unit_scale, std::move(metadata));
}

}  // namespace ostrel_parser
