// The extension vormel._vormel: the public interface (include/vormel/vormel.h)
// as Python types. A check runs without the interpreter's lock, so threads of
// one process check songs side by side; its records become Python objects
// once, after it. The package's __init__.py takes the arguments in their
// Python forms and raises SongError.
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl_bind.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vormel/vormel.h"

namespace py = pybind11;

// A result's findings stay the library's records until Python asks for one:
// a check's many findings cost the interpreter nothing while it runs.
PYBIND11_MAKE_OPAQUE(std::vector<vormel::Finding>)

namespace {

// A result as Python sees it: its repair converted once.
struct PyResult {
    // Taken over whole from the library's result. The Python Result shows its members as flat
    // attributes, so the facts are no object of their own in Python.
    vormel::FileFacts file;
    // Reading this from Python gives a FindingList over this very vector, with no list built from
    // it. That works because the vector type is opaque here and bound in the module below.
    std::vector<vormel::Finding> findings;
    // Either None or a Python Repair. Since it is a Python object, a PyResult may be made, copied
    // or destroyed only while the interpreter's lock is held.
    py::object repair = py::none();
};

// The test is for presence, not for truth: an optional holding 0 gives 0, and an empty optional
// gives None. A check_bit of 0 therefore stays apart from a rule without a switch.
template <typename T>
py::object orNone(const std::optional<T>& value) {
    return value ? py::cast(*value) : py::none();
}

// For texts where the library writes "nothing" as an empty string, such as the reason of a checked
// file. Texts that may be empty in their own right should not pass through here.
py::object textOrNone(const std::string& text) {
    return text.empty() ? py::none() : py::cast(text);
}

// An empty vector stands for "no bytes" and becomes None, not b"". bytesFromState turns None back
// into an empty vector, so the pair survives a pickle.
py::object bytesOrNone(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty())
        return py::none();
    // The length is passed along, so zero bytes inside an event or a song are kept and do not end
    // the text.
    return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Two upper-case digits a byte with a space between bytes: 0x90, 0x3C, 0x00 gives "90 3C 00". No
// bytes give an empty text, which is why resultDicts tests for empty before calling it.
std::string hexOf(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const std::uint8_t b : bytes) {
        if (!out.empty())
            out += ' ';
        // The high half comes first: for 0x3C the shift gives 3 and the mask below gives 12, the
        // digits '3' and 'C'.
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

// The match is exact, case included. Any other text raises ValueError in Python; optionsOf calls
// this before a check begins, so a bad name costs no check.
vormel::FailOn failOnNamed(const std::string& name) {
    if (name == "error")
        return vormel::FailOn::Error;
    if (name == "warning")
        return vormel::FailOn::Warning;
    if (name == "never")
        return vormel::FailOn::Never;
    throw py::value_error("fail_on is 'error', 'warning' or 'never', not '" + name + "'");
}

// The keys of a finding object and the texts most of its values repeat,
// made once: a catalogue's findings run into the millions. Constants, never
// freed (the interpreter may end before a static destructor would run).
struct FindingWords {
    py::str type = py::str("type"), file = py::str("file"), rule = py::str("rule"),
            severity = py::str("severity"), countsAsError = py::str("counts_as_error"),
            track = py::str("track"), channel = py::str("channel"), tick = py::str("tick"),
            position = py::str("position"), offset = py::str("offset"), event = py::str("event"),
            message = py::str("message"), field = py::str("field"), finding = py::str("finding");
    // Indexed by the number of vormel::Severity, so the order must stay that of the enum: Error 0,
    // Warning 1, Info 2. A severity added there needs a text here, or the look-ups in findingDict
    // and findingColumns read past the end.
    py::str severities[3] = {py::str("error"), py::str("warning"), py::str("info")};
};

// The words are built on the first call, not when the extension is loaded, as making a py::str
// needs a running interpreter. Callers must hold its lock.
const FindingWords& findingWords() {
    static const FindingWords* const words = new FindingWords();
    return *words;
}

// The JSON finding object's keys, in its order; file: the finding's file as
// a Python text, when the caller has made it already.
py::dict findingDict(const vormel::Finding& f, const py::object& file) {
    const FindingWords& w = findingWords();
    py::dict d;
    d[w.type] = w.finding;
    // None means that the caller has no ready text, so one is made here. The caller answers for a
    // given text being equal to f.file; it is not compared here.
    d[w.file] = file.is_none() ? py::str(f.file) : file;
    d[w.rule] = f.rule;
    // Takes a new reference to one of the three shared texts, so no string is made for the
    // severity.
    d[w.severity] = w.severities[static_cast<int>(f.severity)];
    d[w.countsAsError] = py::bool_(f.countsAsError);
    d[w.track] = f.track;
    d[w.channel] = orNone(f.channel);
    d[w.tick] = f.tick;
    d[w.position] = f.position;
    d[w.offset] = f.offset;
    d[w.event] = f.event;
    d[w.message] = f.message;
    // The key is left out when there is no field, where channel above would be None. Code that
    // reads these dicts must test for the key; findingColumns differs, as a column needs an entry
    // in every row.
    if (f.field)
        d[w.field] = *f.field;
    return d;
}

// For callers with a single finding at hand, as as_dict and the reprs have; the file's text is
// then made anew for each dict.
py::dict findingDict(const vormel::Finding& f) {
    return findingDict(f, py::none());
}

// The findings as columns, one list per key of the finding object ("field"
// None where a finding has none): what a pandas DataFrame is quickest made of.
py::dict findingColumns(const std::vector<vormel::Finding>& findings) {
    // Row i of every list describes findings[i], so all thirteen lists must stay of equal length.
    // A new key needs a list, an assignment in the loop and an entry in the dict at the end.
    const FindingWords& w = findingWords();
    const std::size_t n = findings.size();
    // The lists are made at their full length and their slots hold nothing until they are
    // assigned. The loop must therefore fill slot i of each of them; a skipped one would leave a
    // hole that Python cannot read. With no findings, each column is an empty list.
    py::list type(n), file(n), rule(n), severity(n), countsAsError(n), track(n), channel(n),
        tick(n), position(n), offset(n), event(n), message(n), field(n);
    for (std::size_t i = 0; i < n; ++i) {
        const vormel::Finding& f = findings[i];
        type[i] = w.finding;
        // Most findings share their file's text: one Python text for a run of them.
        file[i] = i > 0 && f.file == findings[i - 1].file ? file[i - 1] : py::str(f.file);
        rule[i] = f.rule;
        severity[i] = w.severities[static_cast<int>(f.severity)];
        countsAsError[i] = py::bool_(f.countsAsError);
        track[i] = f.track;
        channel[i] = orNone(f.channel);
        tick[i] = f.tick;
        position[i] = f.position;
        offset[i] = f.offset;
        event[i] = f.event;
        message[i] = f.message;
        // None keeps the row in place; leaving it out would shift the later rows of this column
        // against the others.
        field[i] = orNone(f.field);
    }
    // The keys go in by the order of findingDict, which a Python dict keeps, so a table made of
    // the columns has them in that order too.
    py::dict d;
    d[w.type] = type;
    d[w.file] = file;
    d[w.rule] = rule;
    d[w.severity] = severity;
    d[w.countsAsError] = countsAsError;
    d[w.track] = track;
    d[w.channel] = channel;
    d[w.tick] = tick;
    d[w.position] = position;
    d[w.offset] = offset;
    d[w.event] = event;
    d[w.message] = message;
    d[w.field] = field;
    return d;
}

// The JSON file object's keys, in its order.
py::dict fileDict(const vormel::FileFacts& f) {
    py::dict d;
    d["type"] = "file";
    d["file"] = f.file;
    d["status"] = vormel::statusName(f.status);
    // The library's empty reason becomes None here, as it does in the Result's reason attribute.
    d["reason"] = textOrNone(f.reason);
    d["smf_format"] = orNone(f.smfFormat);
    d["errors"] = f.errors;
    d["warnings"] = f.warnings;
    d["infos"] = f.infos;
    d["left_out"] = f.leftOut;
    d["in_baseline"] = f.inBaseline;
    d["max_polyphony"] = orNone(f.maxPolyphony);
    d["max_polyphony_position"] = orNone(f.maxPolyphonyPosition);
    d["exit"] = f.exit;
    return d;
}

// What `vormel --format json` prints of the file: its findings, each repair
// change and each pass, then its file object.
py::list resultDicts(const PyResult& r) {
    py::list out;
    // Made once for the whole result. Findings whose file text equals it share this object, and
    // the others have their own made by findingDict.
    const py::str file(r.file.file);
    for (const vormel::Finding& f : r.findings)
        out.append(findingDict(f, f.file == r.file.file ? py::object(file) : py::none()));
    if (!r.repair.is_none()) {
        // Borrows the Repair inside the Python object without a copy; r.repair keeps it alive
        // through the loops. The cast throws if the object is anything but a Repair.
        const auto& repair = r.repair.cast<const vormel::Repair&>();
        for (const vormel::RepairPass& pass : repair.passes) {
            // The whole list is gone through once per pass and filtered by name. With passes A and
            // B and changes A, A, B the output is A, A, pass A, B, pass B. A pass without changes
            // still gets its own object, and a change whose pass is not among repair.passes is not
            // listed.
            for (const vormel::RepairChange& c : repair.changes) {
                if (c.pass != pass.name)
                    continue;
                py::dict d;
                d["type"] = "repair";
                d["file"] = r.file.file;
                d["pass"] = c.pass;
                d["action"] = vormel::actionName(c.action);
                d["track"] = c.track;
                d["tick"] = c.tick;
                d["position"] = c.position;
                d["new_tick"] = orNone(c.newTick);
                // Hex text here, as JSON has no bytes type; the before and after attributes of
                // RepairChange give real bytes.
                d["before"] = c.before.empty() ? py::none() : py::cast(hexOf(c.before));
                d["after"] = c.after.empty() ? py::none() : py::cast(hexOf(c.after));
                out.append(d);
            }
            py::dict d;
            d["type"] = "pass";
            d["file"] = r.file.file;
            d["pass"] = pass.name;
            d["changes"] = pass.changes;
            out.append(d);
        }
    }
    // The file object closes the list, also when there are no findings and no repair, so the list
    // is never empty and its last entry is the file's.
    out.append(fileDict(r.file));
    return out;
}

// Call it with the interpreter's lock held, since the cast below makes a Python object. The
// library's result is emptied by moves, so that neither a long list of findings nor the repaired
// copy is duplicated.
PyResult toPython(vormel::Result&& result) {
    PyResult r;
    r.file = std::move(result.file);
    r.findings = std::move(result.findings);
    // Without a repair in the result, r.repair keeps its None, which is how Python tells "not
    // asked for" from a repair with the status "not-run".
    if (result.repair)
        r.repair = py::cast(std::move(*result.repair));
    return r;
}

// None for settings or voices arrives as a null pointer, which the library takes as its defaults
// or as no voice list. The options only point at the two objects: they must live, and stay
// unchanged, until the check has returned.
vormel::CheckOptions optionsOf(const vormel::Settings* settings, const vormel::VoiceList* voices,
                               const std::string& failOn, bool repair) {
    return {
        .settings = settings, .voices = voices, .failOn = failOnNamed(failOn), .repair = repair};
}

// Gives the dict's entries as keyword arguments, for example Finding(file='a.mid', rule=3, ...).
// The "type" entry is skipped because the name before the bracket already says it.
std::string reprOf(const py::dict& d, const char* type) {
    std::string out = std::string(type) + "(";
    bool first = true;
    for (const auto& [key, value] : d) {
        if (key.cast<std::string>() == "type")
            continue;
        // Python's own repr writes the value, so texts come quoted and escaped, and missing values
        // read None.
        out += (first ? "" : ", ") + key.cast<std::string>() + "=" +
               py::repr(value).cast<std::string>();
        first = false;
    }
    return out + ")";
}

// Pickling as a tuple of the fields, so that results travel between the
// processes of a cluster.
py::tuple findingState(const vormel::Finding& f) {
    // The order is a contract with findingFromState, which reads by index, and "__eq__" compares
    // these tuples too. A new member of Finding must be added here, there and to the count checked
    // there; otherwise it is lost in a pickle and ignored when findings are compared. The severity
    // travels as its number, so renumbering the enum changes what stored pickles mean.
    return py::make_tuple(f.file, f.rule, static_cast<int>(f.severity), f.countsAsError, f.track,
                          f.channel, f.tick, f.position, f.offset, f.event, f.message, f.field);
}

vormel::Finding findingFromState(const py::tuple& t) {
    // Comes before any member is read, so that a tuple of another length fails with one clear
    // message and not halfway through the indexes 0 to 11.
    if (t.size() != 12)
        throw std::runtime_error("not a pickled vormel.Finding");
    vormel::Finding f;
    f.file = t[0].cast<std::string>();
    f.rule = t[1].cast<int>();
    f.severity = static_cast<vormel::Severity>(t[2].cast<int>());
    f.countsAsError = t[3].cast<bool>();
    f.track = t[4].cast<int>();
    // None becomes an empty optional again, the reverse of what make_tuple did with it in
    // findingState.
    f.channel = t[5].cast<std::optional<int>>();
    f.tick = t[6].cast<std::uint32_t>();
    f.position = t[7].cast<std::string>();
    f.offset = t[8].cast<std::uint32_t>();
    f.event = t[9].cast<std::vector<std::string>>();
    f.message = t[10].cast<std::string>();
    f.field = t[11].cast<std::optional<std::string>>();
    return f;
}

py::tuple factsState(const vormel::FileFacts& f) {
    // Twelve entries, read back by index in factsFromState; both lists must change together. The
    // status travels as its number.
    return py::make_tuple(f.file, static_cast<int>(f.status), f.reason, f.smfFormat, f.errors,
                          f.warnings, f.infos, f.leftOut, f.inBaseline, f.maxPolyphony,
                          f.maxPolyphonyPosition, f.exit);
}

vormel::FileFacts factsFromState(const py::tuple& t) {
    vormel::FileFacts f;
    // Each index is the place of that member in factsState; the casts throw when an entry has
    // another type.
    f.file = t[0].cast<std::string>();
    f.status = static_cast<vormel::FileStatus>(t[1].cast<int>());
    f.reason = t[2].cast<std::string>();
    f.smfFormat = t[3].cast<std::optional<int>>();
    f.errors = t[4].cast<int>();
    f.warnings = t[5].cast<int>();
    f.infos = t[6].cast<int>();
    f.leftOut = t[7].cast<int>();
    f.inBaseline = t[8].cast<int>();
    f.maxPolyphony = t[9].cast<std::optional<int>>();
    f.maxPolyphonyPosition = t[10].cast<std::optional<std::string>>();
    f.exit = t[11].cast<int>();
    return f;
}

py::tuple changeState(const vormel::RepairChange& c) {
    // The two byte vectors go as Python bytes or None; left as vectors they would become lists of
    // integers. Entries 6 and 7 come back through bytesFromState.
    return py::make_tuple(c.pass, static_cast<int>(c.action), c.track, c.tick, c.position,
                          c.newTick, bytesOrNone(c.before), bytesOrNone(c.after));
}

std::vector<std::uint8_t> bytesFromState(const py::handle& h) {
    if (h.is_none())
        return {};
    // Casting Python bytes to std::string takes them as they are, without decoding. Where char is
    // signed, 0x90 is held as -112 in the text, and the conversion to uint8_t on the next line
    // makes it 0x90 again.
    const std::string text = h.cast<std::string>();
    return {text.begin(), text.end()};
}

vormel::RepairChange changeFromState(const py::tuple& t) {
    vormel::RepairChange c;
    c.pass = t[0].cast<std::string>();
    c.action = static_cast<vormel::RepairAction>(t[1].cast<int>());
    c.track = t[2].cast<int>();
    c.tick = t[3].cast<std::uint32_t>();
    c.position = t[4].cast<std::string>();
    c.newTick = t[5].cast<std::optional<std::uint32_t>>();
    c.before = bytesFromState(t[6]);
    c.after = bytesFromState(t[7]);
    return c;
}

}  // namespace

// Runs once, when the module is imported. The types are registered before the functions that use
// them, so that pybind11 can write the signatures with their Python names. Most attributes are
// read-only: enums are shown by their names, and empty texts or bytes as None where they mean
// "nothing".
PYBIND11_MODULE(_vormel, m) {
    m.doc() = "The checker's records and calls; use them through the package vormel.";
    // Without this the exception would reach Python as RuntimeError, the type for its base class;
    // with OSError as the parent, callers can catch it as they do other file errors.
    py::register_exception<vormel::VoiceListError>(m, "VoiceListError", PyExc_OSError);
    // SettingsError is a std::invalid_argument, which Python sees as ValueError.

    py::class_<vormel::Settings>(m, "Settings")
        .def(py::init<>())
        .def_static("from_record",
                    [](const py::bytes& record) {
                        // A named copy, because the span passed on only points at the bytes and
                        // needs them until fromRecord returns. A record of the wrong length raises
                        // ValueError.
                        const std::string bytes = record;
                        return vormel::Settings::fromRecord(
                            {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
                    })
        .def_static("from_preference_file", &vormel::Settings::fromPreferenceFile)
        .def("set", &vormel::Settings::set, py::return_value_policy::reference_internal)
        .def("choose_passes", &vormel::Settings::choosePasses,
             py::return_value_policy::reference_internal)
        .def("record",
             [](const vormel::Settings& s) {
                 const std::vector<std::uint8_t> record = s.record();
                 return py::bytes(reinterpret_cast<const char*>(record.data()), record.size());
             })
        .def("copy", [](const vormel::Settings& s) { return vormel::Settings(s); })
        .def("__copy__", [](const vormel::Settings& s) { return vormel::Settings(s); })
        .def("__deepcopy__",
             [](const vormel::Settings& s, py::dict) { return vormel::Settings(s); })
        .def("__eq__", [](const vormel::Settings& a,
                          const vormel::Settings& b) { return a.record() == b.record(); })
        .def_static("field_names", &vormel::Settings::fieldNames)
        .def(py::pickle(
            [](const vormel::Settings& s) {
                // The whole state is the record, packed as one bytes object in a one-entry tuple.
                // Unpickling goes through fromRecord, so its check of the length applies there as
                // well.
                const std::vector<std::uint8_t> record = s.record();
                return py::make_tuple(
                    py::bytes(reinterpret_cast<const char*>(record.data()), record.size()));
            },
            [](const py::tuple& t) {
                const std::string bytes = t[0].cast<std::string>();
                return vormel::Settings::fromRecord(
                    {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
            }));

    // Made from a path alone, and no pickling is defined: another process has to load the file
    // itself.
    py::class_<vormel::VoiceList>(m, "VoiceList").def(py::init<const std::string&>());

    // No constructor is bound, so Python code gets a Finding from a check or from a pickle and
    // cannot build one directly.
    py::class_<vormel::Finding>(m, "Finding")
        .def_property_readonly("type", [](const vormel::Finding&) { return "finding"; })
        .def_readonly("file", &vormel::Finding::file)
        .def_readonly("rule", &vormel::Finding::rule)
        .def_property_readonly(
            "severity", [](const vormel::Finding& f) { return vormel::severityName(f.severity); })
        .def_readonly("counts_as_error", &vormel::Finding::countsAsError)
        .def_readonly("track", &vormel::Finding::track)
        .def_readonly("channel", &vormel::Finding::channel)
        .def_readonly("tick", &vormel::Finding::tick)
        .def_readonly("position", &vormel::Finding::position)
        .def_readonly("offset", &vormel::Finding::offset)
        .def_readonly("event", &vormel::Finding::event)
        .def_readonly("message", &vormel::Finding::message)
        .def_readonly("field", &vormel::Finding::field)
        .def("as_dict", [](const vormel::Finding& f) { return findingDict(f); })
        .def("__eq__",
             [](const vormel::Finding& a, const vormel::Finding& b) {
                 // Compares the pickled forms, so two findings are equal when all twelve entries
                 // are, whichever result they came from.
                 return findingState(a).equal(findingState(b));
             })
        .def("__repr__", [](const vormel::Finding& f) { return reprOf(findingDict(f), "Finding"); })
        .def(py::pickle(&findingState, &findingFromState));

    // Behaves like a Python list, but its items are C++ records that become Finding objects when
    // they are reached. as_columns reads the records directly and makes no Finding at all.
    py::bind_vector<std::vector<vormel::Finding>>(m, "FindingList")
        .def("as_columns", &findingColumns)
        .def("__repr__",
             [](const std::vector<vormel::Finding>& findings) {
                 // Every finding is written out in full through its dict, so the text grows with
                 // the list; an empty one gives "FindingList([])".
                 std::string out = "FindingList([";
                 for (std::size_t i = 0; i < findings.size(); ++i)
                     out += (i == 0 ? "" : ", ") + reprOf(findingDict(findings[i]), "Finding");
                 return out + "])";
             })
        .def(py::pickle(
            [](const std::vector<vormel::Finding>& findings) {
                // One state tuple per finding, in order, made by the same function as a single
                // Finding's pickle, so the two forms cannot drift apart.
                py::list states;
                for (const vormel::Finding& f : findings)
                    states.append(findingState(f));
                return py::make_tuple(states);
            },
            [](const py::tuple& t) {
                std::vector<vormel::Finding> findings;
                for (const py::handle state : t[0].cast<py::list>())
                    findings.push_back(findingFromState(state.cast<py::tuple>()));
                return findings;
            }));

    // The attribute is "pass_" because pass is a keyword in Python; the JSON objects of
    // resultDicts keep the key "pass".
    py::class_<vormel::RepairChange>(m, "RepairChange")
        .def_readonly("pass_", &vormel::RepairChange::pass)
        .def_property_readonly(
            "action", [](const vormel::RepairChange& c) { return vormel::actionName(c.action); })
        .def_readonly("track", &vormel::RepairChange::track)
        .def_readonly("tick", &vormel::RepairChange::tick)
        .def_readonly("position", &vormel::RepairChange::position)
        .def_readonly("new_tick", &vormel::RepairChange::newTick)
        .def_property_readonly("before",
                               [](const vormel::RepairChange& c) { return bytesOrNone(c.before); })
        .def_property_readonly("after",
                               [](const vormel::RepairChange& c) { return bytesOrNone(c.after); })
        .def("__repr__",
             [](const vormel::RepairChange& c) {
                 return "RepairChange(pass_=" + py::repr(py::cast(c.pass)).cast<std::string>() +
                        ", action='" + std::string(vormel::actionName(c.action)) + "', position='" +
                        c.position + "')";
             })
        .def(py::pickle(&changeState, &changeFromState));

    py::class_<vormel::RepairPass>(m, "RepairPass")
        .def_readonly("name", &vormel::RepairPass::name)
        .def_readonly("changes", &vormel::RepairPass::changes)
        .def("__repr__",
             [](const vormel::RepairPass& p) {
                 return "RepairPass(name='" + p.name + "', changes=" + std::to_string(p.changes) +
                        ")";
             })
        .def(py::pickle(
            [](const vormel::RepairPass& p) { return py::make_tuple(p.name, p.changes); },
            [](const py::tuple& t) {
                // Filled by position, so the order name, changes must match the struct's
                // declaration as well as the tuple above.
                return vormel::RepairPass{t[0].cast<std::string>(), t[1].cast<int>()};
            }));

    // Reading passes or changes builds a new Python list each time: adding to that list does not
    // alter the Repair, and a loop should keep the list and not read the attribute again at each
    // step.
    py::class_<vormel::Repair>(m, "Repair")
        .def_property_readonly(
            "status", [](const vormel::Repair& r) { return vormel::repairStatusName(r.status); })
        .def_property_readonly("failure",
                               [](const vormel::Repair& r) { return textOrNone(r.failure); })
        .def_readonly("passes", &vormel::Repair::passes)
        .def_readonly("changes", &vormel::Repair::changes)
        .def_property_readonly("copy", [](const vormel::Repair& r) { return bytesOrNone(r.copy); })
        .def_readonly("copy_name", &vormel::Repair::copyName)
        .def("__repr__",
             [](const vormel::Repair& r) {
                 return "Repair(status='" + std::string(vormel::repairStatusName(r.status)) +
                        "', changes=" + std::to_string(r.changes.size()) + ")";
             })
        .def(py::pickle(
            [](const vormel::Repair& r) {
                // Passes and changes are pickled as lists of their own classes, which therefore
                // need their pickle support. The copy goes as bytes or None, and the status as its
                // number.
                return py::make_tuple(static_cast<int>(r.status), r.failure, r.passes, r.changes,
                                      bytesOrNone(r.copy), r.copyName);
            },
            [](const py::tuple& t) {
                vormel::Repair r;
                r.status = static_cast<vormel::RepairStatus>(t[0].cast<int>());
                r.failure = t[1].cast<std::string>();
                r.passes = t[2].cast<std::vector<vormel::RepairPass>>();
                r.changes = t[3].cast<std::vector<vormel::RepairChange>>();
                r.copy = bytesFromState(t[4]);
                r.copyName = t[5].cast<std::string>();
                return r;
            }));

    // The file's facts appear as plain attributes. as_dict gives the file object alone, while
    // as_dicts adds the findings and the repair.
    py::class_<PyResult>(m, "Result")
        .def_property_readonly("file", [](const PyResult& r) { return r.file.file; })
        .def_property_readonly("status",
                               [](const PyResult& r) { return vormel::statusName(r.file.status); })
        .def_property_readonly("reason",
                               [](const PyResult& r) { return textOrNone(r.file.reason); })
        .def_property_readonly("smf_format", [](const PyResult& r) { return r.file.smfFormat; })
        .def_property_readonly("errors", [](const PyResult& r) { return r.file.errors; })
        .def_property_readonly("warnings", [](const PyResult& r) { return r.file.warnings; })
        .def_property_readonly("infos", [](const PyResult& r) { return r.file.infos; })
        .def_property_readonly("left_out", [](const PyResult& r) { return r.file.leftOut; })
        .def_property_readonly("in_baseline", [](const PyResult& r) { return r.file.inBaseline; })
        .def_property_readonly("max_polyphony",
                               [](const PyResult& r) { return r.file.maxPolyphony; })
        .def_property_readonly("max_polyphony_position",
                               [](const PyResult& r) { return r.file.maxPolyphonyPosition; })
        .def_property_readonly("exit", [](const PyResult& r) { return r.file.exit; })
        .def_readonly("findings", &PyResult::findings)
        .def_readonly("repair", &PyResult::repair)
        .def("as_dict", [](const PyResult& r) { return fileDict(r.file); })
        .def("as_dicts", &resultDicts)
        .def("__repr__",
             [](const PyResult& r) {
                 return "Result(file=" + py::repr(py::cast(r.file.file)).cast<std::string>() +
                        ", status='" + std::string(vormel::statusName(r.file.status)) +
                        "', errors=" + std::to_string(r.file.errors) +
                        ", warnings=" + std::to_string(r.file.warnings) +
                        ", infos=" + std::to_string(r.file.infos) +
                        ", exit=" + std::to_string(r.file.exit) + ")";
             })
        .def(py::pickle(
            [](const PyResult& r) {
                // Three parts: the facts as a tuple, then the findings and the repair as Python
                // objects that are pickled by their own classes. Casting the findings here copies
                // the vector, so the state does not depend on the result's lifetime.
                return py::make_tuple(factsState(r.file), r.findings, r.repair);
            },
            [](const py::tuple& t) {
                PyResult r;
                r.file = factsFromState(t[0].cast<py::tuple>());
                r.findings = t[1].cast<std::vector<vormel::Finding>>();
                // Kept as the Python object it is, None or a Repair, with no conversion;
                // resultDicts casts it when it is needed.
                r.repair = t[2];
                return r;
            }));

    py::class_<vormel::Rule>(m, "Rule")
        .def_readonly("number", &vormel::Rule::number)
        .def_readonly("name", &vormel::Rule::name)
        .def_readonly("family", &vormel::Rule::family)
        .def_property_readonly(
            "severity", [](const vormel::Rule& r) { return vormel::severityName(r.severity); })
        .def_readonly("counts_as_error", &vormel::Rule::countsAsError)
        .def_readonly("check", &vormel::Rule::check)
        .def_readonly("check_bit", &vormel::Rule::checkBit)
        .def_readonly("modes", &vormel::Rule::modes)
        .def_readonly("repair", &vormel::Rule::repair)
        .def_readonly("message", &vormel::Rule::message)
        .def_readonly("summary", &vormel::Rule::summary)
        .def_readonly("explanation", &vormel::Rule::explanation)
        .def_readonly("example", &vormel::Rule::example)
        .def_readonly("unreachable", &vormel::Rule::unreachable)
        .def("__repr__",
             [](const vormel::Rule& r) {
                 return "Rule(number=" + std::to_string(r.number) + ", name='" + r.name + "')";
             })
        .def("as_dict", [](const vormel::Rule& r) {
            // The keys of `vormel --list-rules --format json`, in its order.
            py::dict d;
            d["type"] = "rule";
            d["number"] = r.number;
            d["name"] = r.name;
            d["family"] = r.family;
            d["severity"] = vormel::severityName(r.severity);
            d["counts_as_error"] = r.countsAsError;
            d["check"] = orNone(r.check);
            d["check_bit"] = orNone(r.checkBit);
            d["modes"] = r.modes;
            d["repair"] = orNone(r.repair);
            d["message"] = orNone(r.message);
            d["summary"] = r.summary;
            d["explanation"] = r.explanation;
            d["example"] = orNone(r.example);
            // Left out when empty, whereas the other optional members are written as None.
            if (r.unreachable)
                d["unreachable"] = *r.unreachable;
            return d;
        });

    m.def(
        "_check_file",
        [](const std::string& path, const vormel::Settings* settings,
           const vormel::VoiceList* voices, const std::string& failOn, bool repair) {
            // Done before the lock is released, so a bad fail_on raises ValueError before the song
            // is opened.
            const vormel::CheckOptions options = optionsOf(settings, voices, failOn, repair);
            // Declared outside the inner block so that it outlives it. It is plain C++ data with
            // no Python objects, which is what lets it be filled without the lock.
            vormel::Result result;
            {
                // Nothing in this block may touch a Python object; path is already a std::string.
                // The lock is taken back at the closing brace, also when checkFile throws, so the
                // exception is translated and toPython runs with the lock held.
                py::gil_scoped_release unlocked;
                result = vormel::checkFile(path, options);
            }
            return toPython(std::move(result));
        },
        py::arg("path"), py::arg("settings").none(true), py::arg("voices").none(true),
        py::arg("fail_on"), py::arg("repair"));
    m.def(
        "_check_bytes",
        [](const py::buffer& data, const std::string& name, const vormel::Settings* settings,
           const vormel::VoiceList* voices, const std::string& failOn, bool repair) {
            const vormel::CheckOptions options = optionsOf(settings, voices, failOn, repair);
            // Copied while the lock is held: another thread may change a bytearray.
            const py::buffer_info info = data.request();
            // The dimension is tested first, so strides[0] exists when it is read. A memoryview
            // sliced with [::2] has stride 2 and is refused, as is an array of 16-bit items for
            // its item size; the copy below would otherwise take the wrong bytes.
            if (info.ndim != 1 || info.itemsize != 1 || info.strides[0] != 1)
                throw py::type_error("a song's bytes are a contiguous buffer of bytes");
            const auto* first = static_cast<const std::uint8_t*>(info.ptr);
            // The size counts items, which equals bytes after the test above. An empty buffer
            // gives an empty vector, and the library decides what to say of such a song.
            const std::vector<std::uint8_t> bytes(first, first + info.size);
            vormel::Result result;
            {
                py::gil_scoped_release unlocked;
                result = vormel::checkBytes(bytes, name, options);
            }
            return toPython(std::move(result));
        },
        py::arg("data"), py::arg("name"), py::arg("settings").none(true),
        py::arg("voices").none(true), py::arg("fail_on"), py::arg("repair"));

    // Each call asks the library again and gives a new list of Rule objects, so a caller that
    // looks rules up often should keep the list.
    m.def("rules", &vormel::rules, "Every rule that findings name, by number.");
    m.def("repair_passes", &vormel::repairPasses,
          "The repair passes' names, in the order they run.");
    m.def("version", &vormel::version);
}
