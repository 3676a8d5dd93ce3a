/*
 * Builds the named encoder settings that are scored side by side. The helpers `banded` and `wide`
 * fix the method and level and turn on the compressor and gate; `plainClipping` goes on from
 * `wide` and turns off the DC block as well. `comparedOptionSets` starts its list with plain
 * clipping and the default, then adds one variant per entry, each copied into the list as it
 * stands when added.
 */
#include "lib/encode/option_sets.hpp"

namespace malvix::encode {
namespace {

// A method with the 300-4000 Hz speech band, the compressor and the gate.
EncodeOptions banded(Method method, double level) {
  EncodeOptions o;
  o.method = method;
  o.level = level;
  o.bandLowHz = 300.0;
  o.bandHighHz = 4000.0;
  o.compress = true;
  o.gate = true;
  return o;
}

// The same without the speech band.
EncodeOptions wide(Method method, double level) {
  // Starts from the banded set so that the compressor and gate stay on, and only the band edges
  // are cleared.
  EncodeOptions o = banded(method, level);
  o.bandLowHz = 0.0;
  o.bandHighHz = 0.0;
  return o;
}

}  // namespace

EncodeOptions plainClipping() {
  EncodeOptions o = wide(Method::kSign, 1.0);
  o.dcBlock = false;
  o.compress = false;
  o.gate = false;
  return o;
}

std::vector<NamedOptions> comparedOptionSets() {
  using M = Method;
  std::vector<NamedOptions> list = {{"clip", plainClipping()}, {"default", EncodeOptions{}}};
  // Both the name and the options are taken by value, so editing a local set after `add` never
  // changes an entry already in the list.
  const auto add = [&](std::string name, EncodeOptions o) { list.push_back({std::move(name), o}); };
  // Pre-emphasis here is tried with the compressor off, unlike the emphasised delta-sigma set
  // below, which keeps it on.
  EncodeOptions emphasis = wide(M::kSign, 1.0);
  emphasis.emphasis = 0.9;
  emphasis.compress = false;
  add("sign, pre-emphasis, no filter", emphasis);
  add("sign", banded(M::kSign, 1.0));
  add("sign, no filter", wide(M::kSign, 1.0));
  add("ds1", banded(M::kDeltaSigma1, 1.0));
  add("ds1, no filter", wide(M::kDeltaSigma1, 1.0));
  EncodeOptions ds1Emphasis = wide(M::kDeltaSigma1, 1.0);
  ds1Emphasis.emphasis = kSpeechEmphasis;
  add("ds1, no filter, emphasis 0.9", ds1Emphasis);
  EncodeOptions ds1Dynamic = wide(M::kDeltaSigma1, 1.0);
  ds1Dynamic.compress = false;
  add("ds1, no filter, no compress", ds1Dynamic);
  EncodeOptions ds1Open = wide(M::kDeltaSigma1, 1.0);
  ds1Open.gate = false;
  add("ds1, no filter, no gate", ds1Open);
  add("ds1 0.8, no filter", wide(M::kDeltaSigma1, 0.8));
  add("ds2 0.5", banded(M::kDeltaSigma2, 0.5));
  add("ds2 1.0", banded(M::kDeltaSigma2, 1.0));
  add("ds2 1.0, no filter", wide(M::kDeltaSigma2, 1.0));
  add("lookahead", banded(M::kLookahead, 1.0));
  add("lookahead, no filter", wide(M::kLookahead, 1.0));
  // The speech method, its drive and conditioning varied one at a time.
  EncodeOptions speech;
  // Sets the level so that level times kSpeechDrive is 2.
  speech.level = 2.0 / kSpeechDrive;
  add("speech, drive 2", speech);
  // Each speech variant puts back the field the one before it changed (level to 0, emphasis to 0,
  // compress and gate to true) before it changes its own, so each variant differs in a single
  // setting.
  speech.level = 0.0;
  speech.emphasis = 0.5;
  add("speech, emphasis 0.5", speech);
  speech.emphasis = 0.0;
  speech.compress = false;
  add("speech, no compress", speech);
  speech.compress = true;
  speech.gate = false;
  add("speech, no gate", speech);
  speech.gate = true;
  speech.shown = false;
  add("speech, not shown", speech);
  return list;
}

}  // namespace malvix::encode
