/*
 * Checks saving and restoring of the state document: its exact written form, which documents are
 * refused whole, how damaged ones are read piece by piece, and how older content is carried over.
 * Small string builders assemble documents by hand, and configure sets up a rich state whose
 * numbers the later checks rely on. Most tests restore a document into a prepared processor, then
 * look at parameters, slot types, attachments and pages, and often save again to compare the text.
 * The last two cover saving from a second thread while edits go on, and the impulse responses that
 * follow a restore or a swap.
 */
#include <functional>
#include <thread>

#include "StateSupport.h"
#include "processor/ProcessorTestSeam.h"

using namespace testing_support;

namespace
{
// Ends in a single line feed, unlike the documents the processor writes, which use carriage return
// and line feed. Restoring has to accept both.
const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The root and its first part share the tag STATE. This builds the outer one, which also holds
// SLOTS and LFOS; paramTree builds the inner one with the parameters.
std::string stateDoc (const std::string& body) { return header + "<STATE>" + body + "</STATE>"; }

// The attributes are pasted straight after the tag name, so a non-empty string must begin with a
// space.
std::string paramTree (const std::string& params, const std::string& attributes = {})
{
    return "<STATE" + attributes + ">" + params + "</STATE>";
}

// Nothing is escaped: the text goes into the attribute as it is, so a quote in it would end the
// value early.
std::string param (const std::string& id, const std::string& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

std::string repeat (const std::string& s, size_t n)
{
    std::string out;
    out.reserve (s.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

size_t count (const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search goes on one character after each hit, so overlapping matches would count
    // separately. The texts searched for here cannot overlap themselves.
    for (auto at = text.find (what); at != std::string::npos; at = text.find (what, at + 1))
        ++n;
    return n;
}

float value (MultibandFXProcessor& p, const char* id) { return getParam (p, id); }

int typeOf (MultibandFXProcessor& p, int band, int slot) { return p.slotEditing().fxType (band, slot); }

// A state a musician could have: effects in every band, attachments, pages, a name, moved knobs.
void configure (MultibandFXProcessor& p)
{
    // Slot 4 is left empty in every band on purpose of the round trip: an effect there would be
    // moved by a restore, and the text saved afterwards would differ. Later checks use single
    // entries of this table, such as 3 in band 0 slot 2, 7 in band 1 slot 1 and 13 in band 2 slot
    // 2.
    const int types[3][4] = { { 1, 2, 3, 4 }, { 5, 7, 16, 0 }, { 17, 0, 13, 15 } };
    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 4; ++s)
            p.slotEditing().setFxType (b, s, types[b][s]);

    setParam (p, "volume", -7.5f);
    setParam (p, "wfGain0_0", 3.217f);
    setParam (p, "bandLevel2", 7.5f);
    setParam (p, "lfoUni3", 1.0f);
    setParam (p, "convIR1_2", 5.0f);
    setParam (p, "dblGain1_1v2", 8.0f);
    setParam (p, "slopeLM", 5.0f);
    setParam (p, "xoverMH", 5200.0f);

    // Six attachments covering a crossover, a voice, slot values, another LFO's rate and the
    // volume. Other tests expect exactly this number of running modulations.
    for (const auto& [id, lfo] : std::vector<std::pair<juce::String, int>> {
             { "xoverLM", 2 }, { "wfGain0_0", 1 }, { "dblGain1_1v2", 4 }, { "rvMix0_1", 6 }, { "lfoRate4", 3 }, { "volume", 5 } })
        p.modulation().toggleAssignment (id, lfo);

    // Bands 0 and 2 go to page 1 and band 1 stays on page 0, which is saved as the bits 1 + 4 = 5.
    p.modulation().setLfoPage (0, 1);
    p.modulation().setLfoPage (2, 1);
    p.parameters().state.setProperty ("presetName", "patches/kyoto", nullptr);
}
} // namespace

TEST (StateDocument, RoundTripRestoresEverythingAndWritesTheSameBytes)
{
    auto source = makePrepared();
    configure (*source);
    const auto written = saveText (*source);

    auto restored = makePrepared();
    HostListener host (*restored);
    restore (*restored, written);
    // The helper takes the host's way in and is counted, while the direct call to restoreState
    // below must leave the counter alone.
    EXPECT_EQ (restored->slotEditing().restoreCount(), 1u);
    EXPECT_TRUE (restored->stateAccess().restoreState (written.data(), (int) written.size()));
    EXPECT_EQ (restored->slotEditing().restoreCount(), 1u);   // only the host's restores are counted

    // Equal bytes need a fixed order of parameters, slots and attachments, and number texts that
    // survive reading, such as 3.217. The document has been restored twice by now, so a second
    // restore must add nothing.
    EXPECT_EQ (saveText (*restored), written);
    EXPECT_EQ (host.gestures, 0);
    EXPECT_GT (host.changes, 0);

    for (auto* param : source->getParameters())
    {
        // Parameter ids belong to JUCE's ranged parameter class, so the cast has to succeed for
        // each parameter of the processor.
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID();
        EXPECT_EQ (getParam (*restored, id), getParam (*source, id)) << id;
    }
    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 5; ++s)
            EXPECT_EQ (typeOf (*restored, b, s), typeOf (*source, b, s));
    EXPECT_EQ (restored->modulation().getAssignments(), source->modulation().getAssignments());
    EXPECT_EQ (ProcessorTestSeam::numMods (*restored).load(), 6);
    // The crossover's LFO is also kept outside the map and has to be rebuilt by the restore.
    EXPECT_EQ (restored->modulation().xoverLfoLM(), 2);
    EXPECT_EQ (restored->modulation().lfoPage (0), 1);
    EXPECT_EQ (restored->modulation().lfoPage (1), 0);
    EXPECT_EQ (restored->modulation().lfoPage (2), 1);
    EXPECT_EQ (restored->parameters().state.getProperty ("presetName").toString(), "patches/kyoto");
}

TEST (StateDocument, WrittenDocumentHasItsExactShape)
{
    auto p = makePrepared();
    configure (*p);
    const auto text = saveText (*p);

    // rfind with position 0 can match at the very start and nowhere else, so this is a "starts
    // with" test.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<STATE>\r\n", 0), 0u);
    // Equal counts mean that no line feed stands without its carriage return.
    EXPECT_EQ (count (text, "\n"), count (text, "\r\n"));
    EXPECT_EQ (text.find ('\0'), std::string::npos);

    auto root = juce::parseXML (juce::String (text));
    ASSERT_NE (root, nullptr);
    ASSERT_EQ (root->getNumChildElements(), 3);
    EXPECT_EQ (root->getChildElement (0)->getTagName(), "STATE");
    // The number of parameters is written out here and again in the test of duplicate entries, so
    // adding or removing a parameter means changing both.
    EXPECT_EQ (root->getChildElement (0)->getNumChildElements(), 1286);
    EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("presetName"), "patches/kyoto");

    const auto* slots = root->getChildElement (1);
    EXPECT_EQ (slots->getTagName(), "SLOTS");
    ASSERT_EQ (slots->getNumChildElements(), 15);
    // All 15 positions are written, empty ones too, band by band: entry 7 is band 7 / 5 = 1, slot
    // 7 % 5 = 2.
    for (int i = 0; i < 15; ++i)
    {
        const auto* slot = slots->getChildElement (i);
        EXPECT_EQ (slot->getTagName(), "SLOT");
        EXPECT_EQ (slot->getAttributeName (0), "b");
        EXPECT_EQ (slot->getIntAttribute ("b"), i / 5);
        EXPECT_EQ (slot->getIntAttribute ("fx"), i % 5);
        EXPECT_EQ (slot->getIntAttribute ("type"), typeOf (*p, i / 5, i % 5));
    }

    const auto* lfos = root->getChildElement (2);
    EXPECT_EQ (lfos->getTagName(), "LFOS");
    // The attachments come out sorted by id, not in the order configure made them, as "id:lfo"
    // pairs with a space between.
    EXPECT_EQ (lfos->getStringAttribute ("assign"), "dblGain1_1v2:4 lfoRate4:3 rvMix0_1:6 volume:5 wfGain0_0:1 xoverLM:2");
    // One bit for each band: 1 for band 0 plus 4 for band 2.
    EXPECT_EQ (lfos->getStringAttribute ("pages"), "5");
}

// Documents that are no state document, or that could hurt the parser, change nothing at all.
TEST (StateDocument, RefusedDocumentsChangeNothing)
{
    auto reference = makePrepared();
    configure (*reference);
    const auto real = saveText (*reference);

    // The bytes look random but are the same in each run, so a failure can be repeated.
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary += (char) ((i * 7919 + 13) & 0xff);

    // A size of -2 stands for the full length of the bytes. Any other size is passed on unchanged,
    // including -1 and lengths that cut the document short.
    struct Case { const char* what; std::string bytes; int size; bool nullData; };
    // Each row must be refused as a whole, even where it holds a readable slot. The root counts as
    // a level, so eight nested elements inside it make nine, one more than is accepted. The size
    // row pads a real document with spaces to one byte over 4 MiB, so its length alone decides.
    // The row with size -1 ends at its zero byte and has LFOS as its root, which is not a state.
    const Case cases[] = {
        { "empty", "", -2, false },
        { "zero length of a real document", real, 0, false },
        { "not XML", "patch: kyoto, volume -3", -2, false },
        { "binary noise", binary, -2, false },
        { "another root", header + "<PRESET>" + paramTree (param ("volume", "-3")) + "<SLOTS><SLOT b=\"0\" fx=\"0\" type=\"0\"/></SLOTS>"
                              "<LFOS assign=\"\" pages=\"0\"/></PRESET>", -2, false },
        { "root is a text", header + "STATE", -2, false },
        { "text before the root", "junk" + real, -2, false },
        { "truncated at an odd size", real, (int) real.size() / 2 + 1, false },
        { "unterminated tag", header + "<STATE><SLOTS><SLOT b=\"1\" fx=\"1\" type=\"3\"", -2, false },
        { "nine levels", stateDoc (repeat ("<a>", 8) + repeat ("</a>", 8)), -2, false },
        { "nesting 100000 deep", header + repeat ("<STATE>", 100000), -2, false },
        { "nesting of self-closed look-alikes", stateDoc (repeat ("<a<!--/>-->>", 20000)), -2, false },
        { "quote hidden by a broken entity", stateDoc ("<SLOTS><SLOT b=\"&#x\"/><SLOT c=\"/>" + repeat ("<a>", 20000) + "\"/></SLOTS>"), -2, false },
        { "text skipped by an unended entity", stateDoc (repeat ("<a>&x</a></a>;", 5000)), -2, false },
        { "processing instruction followed by text", "<STATE><?" "?>h</STATE>", -2, false },
        { "processing instruction deep inside", stateDoc ("<SLOTS><?pi data?>text<SLOT b=\"0\" fx=\"0\" type=\"1\"/></SLOTS>"), -2, false },
        { "processing instruction after a comment holding '>'", stateDoc ("<SLOTS><!-- > --><?a?>b</SLOTS>"), -2, false },
        { "recursive entity", header + "<!DOCTYPE STATE [<!ENTITY a \"&a;\">]><STATE>&a;</STATE>", -2, false },
        { "entity expanding to markup", header + "<!DOCTYPE STATE [<!ENTITY a \"<STATE><a><a><a><a><a><a><a><a><a><a></a></a></a></a></a></a></a></a></a></a></STATE>\">]>"
                                                 "<STATE>&a;</STATE>", -2, false },
        { "invalid UTF-8", stateDoc (paramTree ("", " presetName=\"caf\xc3\x28\"") + "<SLOTS/>"), -2, false },
        { "overlong UTF-8", stateDoc (paramTree ("", " presetName=\"\xc0\xaf\"")), -2, false },
        { "lead byte at the very end", stateDoc ("") + "\xf0", -2, false },
        { "over 4 MiB", real + std::string (4 * 1024 * 1024 + 1 - real.size(), ' '), -2, false },
        { "negative size without a document", std::string ("<LFOS assign=\"\" pages=\"7\"/>") + '\0', -1, false },
        { "null data", real, (int) real.size(), true },
    };

    // One processor takes them all: each must leave the previous state exactly as it was.
    auto p = makePrepared();
    configure (*p);
    // Two processors configured alike must save the same text; the comparisons in the loop rest on
    // that.
    ASSERT_EQ (saveText (*p), real);

    const auto restoresBefore = p->slotEditing().restoreCount();
    for (const auto& c : cases)
    {
        const int size = c.size == -2 ? (int) c.bytes.size() : c.size;
        // The same bytes go in twice, first directly for the returned result and then by the
        // host's way, where a refusal must not raise the restore counter.
        EXPECT_FALSE (p->stateAccess().restoreState (c.nullData ? nullptr : c.bytes.data(), size)) << c.what;
        p->setStateInformation (c.nullData ? nullptr : c.bytes.data(), size);
        EXPECT_EQ (p->slotEditing().restoreCount(), restoresBefore) << c.what;

        EXPECT_EQ (saveText (*p), real) << c.what;
        // The saved text could be right while the running side is not, so the modulation count and
        // the crossover's LFO are checked as well.
        EXPECT_EQ (ProcessorTestSeam::numMods (*p).load(), 6) << c.what;
        EXPECT_EQ (p->modulation().xoverLfoLM(), 2) << c.what;
        expectValidAndAudible (*p, c.what);
    }
}

// Malformed but readable documents: what can be used is used, the rest is mended or dropped.
TEST (StateDocument, HostileDocumentsAreMendedOrSkippedPieceByPiece)
{
    auto reference = makePrepared();
    configure (*reference);
    const auto real = saveText (*reference);

    using Check = std::function<void (MultibandFXProcessor&, const std::string& saved)>;
    struct Case { const char* what; std::string bytes; int size; Check check; };

    // 800000 tokens of four characters and "volume:3" make 3200008 bytes. With the name, the
    // volume, the slot type and the pages of the same row this comes to about 4.05 million, under
    // the limit of 4194304. Much longer strings would get the document refused for its size, and
    // the row would no longer test long attributes.
    const std::string hugeAssign = repeat ("x:1 ", 800000) + "volume:3";
    const std::string longName (500000, 'k');

    // Each check sees the processor after configure and one restore, so an expected value is
    // either from the document, a default or range end, or what configure had set. That last case
    // tells pieces that were skipped from pieces that were mended.
    const Case cases[] = {
        { "values that are no finite number, and out of range",
          stateDoc (paramTree (param ("wfGain0_0", "nan") + param ("volume", "inf") + param ("bandLevel1", "loud")
                               + param ("xoverLM", "1e30") + param ("xoverMH", "-5") + param ("slopeMH", "")
                               + param ("lfoDepth2", "0x1p-3") + param ("wfMix0_0", " 7.25 ") + param ("lfoRate1", "-1e400")
                               + "<PARAM id=\"wfFold0_0\"/>")),
          -2,
          [] (MultibandFXProcessor& p, const std::string& saved) {
              // configure had set 3.217, so 0 shows that "nan" brings the default and does not
              // leave the old value.
              EXPECT_FLOAT_EQ (value (p, "wfGain0_0"), 0.0f);
              EXPECT_FLOAT_EQ (value (p, "volume"), 6.0f);
              EXPECT_FLOAT_EQ (value (p, "bandLevel1"), 10.0f);
              // Finite numbers outside the range stop at its ends: 1e30 at the top here, and -5 at
              // the bottom for xoverMH below.
              EXPECT_FLOAT_EQ (value (p, "xoverLM"), 4000.0f);
              EXPECT_FLOAT_EQ (value (p, "xoverMH"), 500.0f);
              EXPECT_FLOAT_EQ (value (p, "slopeMH"), 3.0f);
              // Read as hexadecimal, "0x1p-3" would be 0.125; the 0.5 expected here shows that
              // this notation is not taken as a number.
              EXPECT_FLOAT_EQ (value (p, "lfoDepth2"), 0.5f);
              EXPECT_FLOAT_EQ (value (p, "wfMix0_0"), 7.25f);
              // -1e400 is too large for a double and counts as no number. It does not go to the
              // low end of the range as the word "-inf" does.
              EXPECT_FLOAT_EQ (value (p, "lfoRate1"), 0.34f);
              EXPECT_FLOAT_EQ (value (p, "wfFold0_0"), 0.0f);
              EXPECT_FLOAT_EQ (value (p, "bandLevel2"), 7.5f);   // no entry: kept
              EXPECT_EQ (saved.find ("nan"), std::string::npos);
              EXPECT_EQ (saved.find ("inf"), std::string::npos);
          } },
        { "slot types and positions out of range",
          stateDoc ("<SLOTS><SLOT b=\"0\" fx=\"0\" type=\"99\"/><SLOT b=\"0\" fx=\"1\" type=\"-3\"/><SLOT b=\"3\" fx=\"0\" type=\"2\"/>"
                    "<SLOT b=\"0\" fx=\"-1\" type=\"2\"/><SLOT b=\"4294967296\" fx=\"4294967296\" type=\"5\"/>"
                    "<SLOT b=\"1\" fx=\"3\" type=\"7abc\"/><SLOT b=\" 2\" fx=\"+0\" type=\"99999999999999999999\"/>hello</SLOTS>"),
          -2,
          [] (MultibandFXProcessor& p, const std::string& saved) {
              // The position is valid and the type is not, so the slot is emptied; configure had
              // put type 1 there. The entry at 4294967296, which is 2 to the power 32, must be
              // dropped: cut to 32 bits it would become 0 and put type 5 into this slot.
              EXPECT_EQ (typeOf (p, 0, 0), 0);
              EXPECT_EQ (typeOf (p, 0, 1), 0);
              EXPECT_EQ (typeOf (p, 0, 2), 3);    // not named: kept
              // Reading stops at the first character that is no digit, so "7abc" counts as 7.
              EXPECT_EQ (typeOf (p, 1, 3), 7);
              // " 2" and "+0" are read as band 2, slot 0, so the entry does reach this slot. Its
              // type is too large for an integer and empties it, where configure had put 17.
              EXPECT_EQ (typeOf (p, 2, 0), 0);
              EXPECT_EQ (typeOf (p, 2, 2), 13);
              EXPECT_EQ (saved.find ("type=\"99"), std::string::npos);
              EXPECT_EQ (saved.find ("type=\"-"), std::string::npos);
          } },
        { "duplicate and unknown entries",
          stateDoc (paramTree (param ("wfGain0_0", "2") + param ("fooBar", "1") + param ("wfGain0_0", "4")
                               + "<param id=\"wfFold0_0\" value=\"3\"/>" + param ("", "1"))
                    + "<SLOTS><SLOT b=\"1\" fx=\"0\" type=\"2\"/><SLOT b=\"1\" fx=\"0\" type=\"4\"/></SLOTS>"
                    + "<SLOTS><SLOT b=\"1\" fx=\"1\" type=\"9\"/></SLOTS>"
                    + "<LFOS assign=\"volume:1\" pages=\"1\"/><LFOS assign=\"xoverMH:2\" pages=\"2\"/>"),
          -2,
          [] (MultibandFXProcessor& p, const std::string& saved) {
              // Among entries with the same id the last one wins, 4 over 2. For repeated SLOTS or
              // LFOS parts it is the other way round: the first is read and later ones are passed
              // over.
              EXPECT_FLOAT_EQ (value (p, "wfGain0_0"), 4.0f);
              // Written with a lower-case tag, and still taken.
              EXPECT_FLOAT_EQ (value (p, "wfFold0_0"), 3.0f);
              EXPECT_EQ (count (saved, "id=\"wfGain0_0\""), 1u);
              EXPECT_EQ (saved.find ("fooBar"), std::string::npos);
              // The unknown entry and the repeated one leave no trace: the save again has one
              // entry for each parameter.
              EXPECT_EQ (count (saved, "<PARAM "), 1286u);
              EXPECT_EQ (typeOf (p, 1, 0), 4);
              EXPECT_EQ (typeOf (p, 1, 1), 7);   // the second "SLOTS" is not read
              EXPECT_EQ (p.modulation().getAssignments(), (std::map<juce::String, int> { { "volume", 1 } }));
              EXPECT_EQ (p.modulation().lfoPage (0), 1);
          } },
        { "lower-case tags",
          stateDoc ("<state><param id=\"volume\" value=\"-3\"/></state><slots><slot b=\"1\" fx=\"1\" type=\"8\"/></slots>"
                    "<lfos assign=\"xoverLM:2\" pages=\"2\"/>"),
          -2,
          [] (MultibandFXProcessor& p, const std::string&) {
              EXPECT_FLOAT_EQ (value (p, "volume"), -3.0f);
              EXPECT_EQ (typeOf (p, 1, 1), 8);
              EXPECT_EQ (p.modulation().getAssignments(), (std::map<juce::String, int> { { "xoverLM", 2 } }));
              // The pages value 2 is the bit of band 1.
              EXPECT_EQ (p.modulation().lfoPage (1), 1);
          } },
        { "bad assign tokens",
          stateDoc ("<LFOS assign=\"xoverLM:2 wfGain0_1:7 a:b:3 lfoRate4:6  :3 3 volume:0 bandLevel1:-2 notAParam:1 wfMix2_0:4x\" pages=\"-1\"/>"),
          -2,
          [] (MultibandFXProcessor& p, const std::string&) {
              // Three tokens survive. LFO 7, 0 and -2 lie outside 1 to 6, and the rest lack an id,
              // a number or a known parameter. "wfMix2_0:4x" is kept as 4, in line with the slot
              // types, where digits ahead of other text count.
              EXPECT_EQ (p.modulation().getAssignments(),
                         (std::map<juce::String, int> { { "xoverLM", 2 }, { "lfoRate4", 6 }, { "wfMix2_0", 4 } }));
              EXPECT_EQ (p.modulation().xoverLfoLM(), 2);
              EXPECT_EQ (ProcessorTestSeam::numMods (p).load(), 3);
              // The bits of -1 are all set, so each band ends up on page 1.
              for (int b = 0; b < 3; ++b)
                  EXPECT_EQ (p.modulation().lfoPage (b), 1);
          } },
        { "huge attribute values",
          stateDoc (paramTree (param ("volume", "-" + std::string (200000, '1')), " presetName=\"" + longName + "\"")
                    + "<SLOTS><SLOT b=\"0\" fx=\"0\" type=\"" + std::string (100000, '9') + "\"/></SLOTS>"
                    + "<LFOS assign=\"" + hugeAssign + "\" pages=\"" + std::string (50000, '7') + "\"/>"),
          -2,
          [longName] (MultibandFXProcessor& p, const std::string&) {
              EXPECT_FLOAT_EQ (value (p, "volume"), 0.0f);   // beyond any double: no number
              EXPECT_EQ (typeOf (p, 0, 0), 0);
              // The name "x" is no parameter, so 800000 tokens are dropped and the one at the far
              // end still has to be found.
              EXPECT_EQ (p.modulation().getAssignments(), (std::map<juce::String, int> { { "volume", 3 } }));
              EXPECT_EQ (p.parameters().state.getProperty ("presetName").toString(), juce::String (longName));
          } },
        { "many elements naming slots",
          stateDoc ("<SLOTS>" + repeat ("<SLOT b=\"2\" fx=\"3\" type=\"5\"/><SLOT b=\"2\" fx=\"3\" type=\"6\"/>", 50000) + "</SLOTS>"),
          -2,
          [] (MultibandFXProcessor& p, const std::string&) { EXPECT_EQ (typeOf (p, 2, 3), 6); } },
        { "no parameter tree, no LFOS",
          stateDoc ("<SLOTS/>"),
          -2,
          [] (MultibandFXProcessor& p, const std::string&) {
              // The missing parts are treated differently. Without a parameter tree the values
              // stay as they were, but without LFOS the attachments are removed and the pages go
              // back to 0.
              EXPECT_FLOAT_EQ (value (p, "volume"), -7.5f);
              EXPECT_FLOAT_EQ (value (p, "lfoUni3"), 1.0f);
              EXPECT_TRUE (p.modulation().getAssignments().empty());
              EXPECT_EQ (ProcessorTestSeam::numMods (p).load(), 0);
              EXPECT_EQ (p.modulation().lfoPage (0), 0);
              EXPECT_EQ (p.modulation().lfoPage (2), 0);
          } },
        { "eight levels",
          stateDoc ("<LFOS assign=\"volume:2\" pages=\"1\">" + repeat ("<x>", 6) + repeat ("</x>", 6) + "</LFOS>"),
          -2,
          [] (MultibandFXProcessor& p, const std::string&) {
              // The root, LFOS and six nested elements make eight levels, the deepest document
              // that is accepted. The unknown children are ignored.
              EXPECT_EQ (p.modulation().getAssignments(), (std::map<juce::String, int> { { "volume", 2 } }));
          } },
        { "exactly 4 MiB", real + std::string (4 * 1024 * 1024 - real.size(), ' '), -2,
          [real] (MultibandFXProcessor&, const std::string& saved) { EXPECT_EQ (saved, real); } },
        { "negative size: up to the zero byte", real + '\0' + "<garbage", -1,
          [real] (MultibandFXProcessor&, const std::string& saved) { EXPECT_EQ (saved, real); } },
        { "entities, comments, a prolog instruction and a lower-case root",
          header + "<!-- a patch --><?pi x?><state><STATE presetName=\"a&amp;b &#233;&#x263A; &foo;\"/><SLOTS><![CDATA[<SLOT>]]></SLOTS></state>",
          -2,
          [] (MultibandFXProcessor& p, const std::string&) {
              // A known entity and the numeric ones are decoded, while the unknown "&foo;" leaves
              // its bare name. In the expected text the space after \xba is needed, since a hex
              // escape would otherwise take the f as another digit.
              EXPECT_EQ (p.parameters().state.getProperty ("presetName").toString(),
                         juce::String::fromUTF8 ("a&b \xc3\xa9\xe2\x98\xba foo"));
              // The CDATA section contains the characters of a SLOT tag, which are text and not an
              // element, so the slot keeps its type.
              EXPECT_EQ (typeOf (p, 0, 0), 1);
          } },
    };

    for (const auto& c : cases)
    {
        // A new processor for each row, since these documents do change the state and the checks
        // rely on the values set by configure.
        auto p = makePrepared();
        configure (*p);

        const int size = c.size == -2 ? (int) c.bytes.size() : c.size;
        p->setStateInformation (c.bytes.data(), size);

        const auto saved = saveText (*p);
        c.check (*p, saved);
        expectValidAndAudible (*p, c.what);

        // Whatever was read, the next save is a clean document that reads back the same,
        // also into a processor the host has not prepared yet.
        MultibandFXProcessor again;
        restore (again, saved);
        EXPECT_EQ (saveText (again), saved) << c.what;
    }
}

// "nan" and infinities in any case and sign, as JUCE reads and writes them: NaN gives the
// default, an infinity the end of the range it points to; the next save holds numbers only.
TEST (StateDocument, NonFiniteValuesRestoreAsTheDefaultOrARangeEnd)
{
    struct Case { const char* id; const char* text; float value; };
    // The sign of a NaN does not matter, "-nan" gives the default like "nan", whereas the sign of
    // an infinity picks the end of the range. Spaces around the word are skipped.
    const Case cases[] = {
        { "xoverLM", "nan", 500.0f },            { "slopeMH", "NaN", 3.0f },
        { "stuSync0_0", "-nan", 1.0f },          { "harmInterval2_1", "NAN", 12.0f },
        { "volume", "inf", 6.0f },               { "xoverMH", "+inf", 18000.0f },
        { "phsDepth1_2", "-inf", 0.0f },         { "bandLevel1", "INF", 11.0f },
        { "lfoDepth2", "-Infinity", -1.0f },     { "slopeLM", "infinity", 7.0f },
        { "stuPattern0_3", " inf ", 16.0f },     { "bandCompOn2", "-INF", 0.0f },
        { "compRatio1_1", "Inf", 10.0f },        { "lfoRate5", "-inf", 0.0f },
    };

    auto p = makePrepared();
    std::string params;
    for (const auto& c : cases)
    {
        // Away from the value wanted, so that an ignored entry shows.
        auto* parameter = p->parameters().getParameter (c.id);
        ASSERT_NE (parameter, nullptr) << c.id;
        // The parameter is parked at the end farther from the result: volume 6 is the top of its
        // range, normalised 1, so it starts at 0.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.value) >= 0.5f ? 0.0f : 1.0f);
        params += param (c.id, c.text);
    }

    restore (*p, stateDoc (paramTree (params)));
    for (const auto& c : cases)
        EXPECT_NEAR (value (*p, c.id), c.value, 1.0e-4f) << c.id << " = \"" << c.text << "\"";

    const auto saved = saveText (*p);
    // The whole text is searched, ids and names included, so this holds as long as no parameter id
    // contains these letters.
    EXPECT_EQ (juce::String (saved).containsIgnoreCase ("nan"), false);
    EXPECT_EQ (juce::String (saved).containsIgnoreCase ("inf"), false);

    // The second restore shows that the numbers written in place of the words bring back the same
    // values.
    auto again = makePrepared();
    restore (*again, saved);
    for (const auto& c : cases)
        EXPECT_NEAR (value (*again, c.id), c.value, 1.0e-4f) << c.id << " saved and restored";
    expectValidAndAudible (*again, "non-finite document");
}

TEST (StateDocument, OldDocumentsAreMigrated)
{
    struct Case { const char* what; std::string params; float volume; };
    // masterLevel is a gain with 10 as unity: 5 gives 20 * log10(0.5) = -6.0206 dB, 0 goes to the
    // volume's lowest value of -36, and 20 is held at unity. An entry without a value counts as 8,
    // since 20 * log10(0.8) = -1.9382. A volume entry in the same document takes precedence.
    const Case cases[] = {
        { "masterLevel 10", param ("masterLevel", "10"), 0.0f },
        { "masterLevel 5", param ("masterLevel", "5"), -6.0206f },
        { "masterLevel 0", param ("masterLevel", "0"), -36.0f },
        { "masterLevel above unity", param ("masterLevel", "20"), 0.0f },
        { "masterLevel without value", "<PARAM id=\"masterLevel\"/>", -1.9382f },
        { "the last masterLevel counts", param ("masterLevel", "0") + param ("masterLevel", "5"), -6.0206f },
        { "masterLevel that is no number", param ("masterLevel", "nan"), 0.0f },
        { "volume wins over masterLevel", param ("masterLevel", "5") + param ("volume", "-12"), -12.0f },
    };

    for (const auto& c : cases)
    {
        auto p = makePrepared();
        // A starting volume that no row expects, so a document that was not converted shows.
        setParam (*p, "volume", -20.0f);
        // All six are switched on, but the document names just lfoUni4. The other five must fall
        // to 0, although other parameters without an entry keep their values.
        for (int i = 0; i < 6; ++i)
            setParam (*p, "lfoUni" + juce::String (i), 1.0f);

        restore (*p, stateDoc (paramTree (c.params + param ("lfoUni4", "1"))));

        EXPECT_NEAR (value (*p, "volume"), c.volume, 1.0e-3f) << c.what;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (getParam (*p, "lfoUni" + juce::String (i)), i == 4 ? 1.0f : 0.0f) << c.what << " lfoUni" << i;

        const auto saved = saveText (*p);
        // The old id is used up by the conversion and must not be written again.
        EXPECT_EQ (saved.find ("masterLevel"), std::string::npos) << c.what;
    }
}

TEST (StateDocument, FifthSlotEffectMovesWithItsValuesAndAttachments)
{
    // Slot 4 = reverb, slots 0 and 1 taken, slot 2 free: the reverb lands in slot 2.
    auto source = makePrepared();
    source->slotEditing().setFxType (1, 0, 1);
    source->slotEditing().setFxType (1, 1, 3);
    source->slotEditing().setFxType (1, 4, 2);
    setParam (*source, "rvMix1_4", 7.0f);
    setParam (*source, "rvLen1_4", 3.0f);
    // A value in the free slot that will receive the reverb. It has to turn up in slot 4
    // afterwards, so the two slots trade all their values and nothing is overwritten.
    setParam (*source, "wfGain1_2", 4.0f);
    source->modulation().toggleAssignment ("rvMix1_4", 3);
    source->modulation().toggleAssignment ("wfGain1_0", 2);
    const auto moved = saveText (*source);

    auto p = makePrepared();
    p->modulation().toggleAssignment ("rvLen1_2", 5);   // before the restore: gone afterwards
    restore (*p, moved);
    EXPECT_EQ (typeOf (*p, 1, 2), 2);
    EXPECT_EQ (typeOf (*p, 1, 4), 0);
    EXPECT_FLOAT_EQ (value (*p, "rvMix1_2"), 7.0f);
    EXPECT_FLOAT_EQ (value (*p, "rvLen1_2"), 3.0f);
    EXPECT_FLOAT_EQ (value (*p, "wfGain1_4"), 4.0f);
    // The attachment follows its effect from slot 4 to slot 2, and the one on slot 0 is not
    // touched.
    EXPECT_EQ (p->modulation().getAssignments(), (std::map<juce::String, int> { { "rvMix1_2", 3 }, { "wfGain1_0", 2 } }));
    EXPECT_EQ (ProcessorTestSeam::numMods (*p).load(), 2);
    // The running modulation must act on the value at the new position. Its entry comes first
    // because "rvMix1_2" sorts ahead of "wfGain1_0".
    EXPECT_EQ (ProcessorTestSeam::mods (*p)[0].param, p->parameters().getRawParameterValue ("rvMix1_2"));
    expectValidAndAudible (*p, "moved");

    // All five slots taken: slot 4 is emptied and its attachments go; its values stay.
    auto full = makePrepared();
    for (int s = 0; s < 5; ++s)
        full->slotEditing().setFxType (1, s, 5 + s);
    setParam (*full, "dlyMix1_4", 6.0f);
    full->modulation().toggleAssignment ("dlyMix1_4", 1);
    full->modulation().toggleAssignment ("dlyMix1_3", 2);
    const auto crowded = saveText (*full);

    auto q = makePrepared();
    restore (*q, crowded);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ (typeOf (*q, 1, s), 5 + s);
    EXPECT_EQ (typeOf (*q, 1, 4), 0);
    // The value outlives the effect, while the attachment made on the same parameter does not.
    EXPECT_FLOAT_EQ (value (*q, "dlyMix1_4"), 6.0f);
    EXPECT_EQ (q->modulation().getAssignments(), (std::map<juce::String, int> { { "dlyMix1_3", 2 } }));
    expectValidAndAudible (*q, "crowded");
}

TEST (StateDocument, SavingOnAHostThreadWhileTheMessageThreadEdits)
{
    auto p = makePrepared();
    configure (*p);
    const auto doc = saveText (*p);

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 };
    // Saves without a pause, so that saves overlap the edits below as often as possible.
    std::thread host ([&] {
        while (! stop.load())
        {
            juce::MemoryBlock block;
            p->getStateInformation (block);
            if (block.getSize() > 0)
                ++saves;
        }
    });

    for (int i = 0; i < 300; ++i)
    {
        // 3 and 5 share no factor, so the edits walk through all 15 slots; i = 7 toggles
        // "wfMix1_2" on LFO 2. Restores come in between at i = 0, 50 and so on up to 250.
        p->modulation().toggleAssignment ("wfMix" + juce::String (i % 3) + "_" + juce::String (i % 5), 1 + i % 6);
        if (i % 50 == 0)
            restore (*p, doc);
    }
    stop = true;
    // The second thread is gone before the final comparison, which then depends on the restore
    // alone.
    host.join();

    EXPECT_GT (saves.load(), 0);
    // The toggles above left attachments in many slots. The equal text shows that a restore
    // replaces the whole set and does not add to it.
    restore (*p, doc);
    EXPECT_EQ (saveText (*p), doc);
}

TEST (StateDocument, RestoreAndSwapLoadTheResponsesTheirSlotsName)
{
    auto source = makePrepared();
    source->slotEditing().setFxType (0, 1, fxConvolution);
    source->slotEditing().setFxType (2, 4, fxConvolution);   // moves to slot 0 of band 2 on restore
    setParam (*source, "convIR0_1", 3.0f);
    setParam (*source, "convRev0_1", 1.0f);
    setParam (*source, "convIR2_4", 6.0f);
    setParam (*source, "convDecay2_4", 4.0f);
    const auto doc = saveText (*source);

    auto p = makePrepared();
    restore (*p, doc);
    // These references name positions, not effects, which is why the swapped response is looked up
    // again at its new place below.
    const auto& conv01 = ProcessorTestSeam::bands (*p)[0].slots[1].conv;
    EXPECT_EQ (conv01.loadedIndex, 3);
    EXPECT_TRUE (conv01.loadedReverse);
    // The test renders nothing between the restore and this line, so the response cannot depend on
    // a first block of audio.
    EXPECT_TRUE (conv01.hasImpulseResponse());
    // The effect moved from slot 4 to slot 0, and the response loaded there must follow the values
    // that came along, index 6 and decay 4.
    const auto& conv20 = ProcessorTestSeam::bands (*p)[2].slots[0].conv;
    EXPECT_EQ (conv20.loadedIndex, 6);
    EXPECT_NEAR (conv20.loadedDecay, 4.0f, 1.0e-3f);

    // A swap takes the response along with the "convIR" value.
    p->slotEditing().swapFxSlots (0, 1, 1, 3);
    EXPECT_EQ (p->slotEditing().fxType (1, 3), fxConvolution);
    EXPECT_EQ (ProcessorTestSeam::bands (*p)[1].slots[3].conv.loadedIndex, 3);
    EXPECT_TRUE (ProcessorTestSeam::bands (*p)[1].slots[3].conv.loadedReverse);
    expectValidAndAudible (*p, "convolution");
}
