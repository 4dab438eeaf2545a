// The scanner: matching a product to a waiting customer, the error beep's cool-down and the flash.
#include "counter_fixture.hpp"

namespace counter_test {
namespace {

// These are compared with the logged text, so every letter must stay exactly as spelled here or
// the checks fail.
constexpr const char* kNoCustomer = "Ürünle eþleþen aktif müþteri bulunamadý. Barkod iþlemi geçersiz.";
constexpr const char* kWrongCustomer = "Yanlýþ müþteri için barkoddan geçirildi!";
constexpr const char* kScanned = "Doðru müþteri için doðru ürün barkottan geçti!";
constexpr const char* kAlready = "Bu ürün zaten tarandý!";

// Keeps the scanner at (20, 0) while tests place products at (50, 50), so physics makes no contact
// by itself and Scan decides when each pass happens. The last test is the one that moves a product
// onto the trigger.
class ScannerTest : public CounterTest {
protected:
    ScannerTest() {
        errorClip = Audio().AddClip("error", 0.3f);
        auto& e = world.Create("Scanner");
        e.SetPosition({20, 0, 0});
        e.Add<engine::BoxCollider>().isTrigger = true;
        auto& beepSource = e.Add<engine::AudioSource>();
        auto& errorObject = world.Create("ScannerError", &e);
        auto& errorSource = errorObject.Add<engine::AudioSource>();
        light = &world.Create("ScannerLight", &e);
        // Starts dark, so a lit light can only come from a flash.
        light->SetActive(false);
        scanner = &e.Add<game::BarcodeScanner>();
        scanner->scannerLight = light;
        // Beep and error each get their own source, and all references are set before the first
        // frame.
        scanner->scannerBeepAudioSource = &beepSource;
        scanner->scannerErrorAudioSource = &errorSource;
        scanner->scannerBeepClip = beep;
        scanner->errorBeepClip = errorClip;
        Frames(1, 0.25f);  // whole binary fractions keep the clock exact
    }

    // One pass of the product over the scanner (the contact's start).
    void Scan(engine::Entity& product) { scanner->OnTriggerEnter(*product.Get<engine::Collider>()); }

    game::ItemComponent& ItemOf(engine::Entity& e) { return *e.Get<game::ItemComponent>(); }

    engine::ClipRef errorClip;
    engine::Entity* light = nullptr;
    game::BarcodeScanner* scanner = nullptr;
    // Orders and products share these pointers, which is what makes a scan match.
    ItemRef apple = Item("Apple", 10);
    ItemRef milk = Item("Milk", 15);
};

TEST_F(ScannerTest, AnOrderedProductIsScannedWithABeepAndAFlash) {
    // The apple is the second entry, so the match must look past the first order line.
    MakeCustomer({0, 0}, {{milk, 1}, {apple, 1}});
    auto& product = Product(apple, {50, 50});
    Scan(product);
    EXPECT_TRUE(ItemOf(product).isScanned);
    EXPECT_TRUE(log.Has(kScanned));
    EXPECT_TRUE(log.Has("Apple barkoddan geçti."));
    EXPECT_EQ(Plays("beep"), 1u);
    EXPECT_EQ(Plays("error"), 0u);
    EXPECT_TRUE(light->ActiveSelf());
}

TEST_F(ScannerTest, ASecondPassOnlySaysItIsAlreadyScanned) {
    MakeCustomer({0, 0}, {{apple, 1}});
    auto& product = Product(apple, {50, 50});
    Scan(product);
    Scan(product);
    EXPECT_TRUE(log.Has(kAlready));
    EXPECT_EQ(Plays("beep"), 1u);
    // A repeated pass takes neither sound path: no second beep and no error.
    EXPECT_EQ(Plays("error"), 0u);
}

TEST_F(ScannerTest, RefusedScansBeepAtMostEveryHalfSecond) {
    auto& product = Product(apple, {50, 50});
    Scan(product);  // the first refusal of the scene beeps at once
    EXPECT_TRUE(log.Has(kNoCustomer));
    EXPECT_EQ(Plays("error"), 1u);
    Frames(1, 0.25f);
    Scan(product);
    // Only 0.25 s after the first error the sound is held back, yet the refusal is still logged,
    // hence two lines below.
    EXPECT_EQ(Plays("error"), 1u);
    EXPECT_EQ(LogCount(kNoCustomer), 2u);
    Frames(1, 0.25f);  // 0.5 s after the beep
    Scan(product);
    // Exactly 0.5 s is enough; the limit is inclusive.
    EXPECT_EQ(Plays("error"), 2u);
    EXPECT_FALSE(ItemOf(product).isScanned);
}

TEST_F(ScannerTest, ASuccessDoesNotRestartTheErrorCoolDown) {
    MakeCustomer({0, 0}, {{apple, 1}});
    auto& wrong = Product(milk, {50, 50});
    auto& right = Product(apple, {50, 50});
    Scan(wrong);
    float beepTime = scanner->LastScanTime();
    Frames(1, 0.25f);
    Scan(right);
    EXPECT_EQ(scanner->LastScanTime(), beepTime);
    Frames(1, 0.25f);
    Scan(wrong);
    // Error at 0 s, success at 0.25 s, refusal at 0.5 s. Had the success restarted the cool-down,
    // only 0.25 s would have passed and the count would still be 1.
    EXPECT_EQ(Plays("error"), 2u);
}

TEST_F(ScannerTest, StoppedTimeKeepsFurtherRefusalsSilent) {
    auto& product = Product(apple, {50, 50});
    Scan(product);
    engine::SetTimeScale(0);
    // Sixty frames at zero scale add nothing to the clock behind the cool-down.
    Frames(60);
    Scan(product);
    EXPECT_EQ(Plays("error"), 1u);
    engine::SetTimeScale(1);
    Frames(1, 0.25f);
    Scan(product);
    // Just 0.25 s of running time has passed since the error; the next quarter second completes
    // the wait.
    EXPECT_EQ(Plays("error"), 1u);
    Frames(1, 0.25f);
    Scan(product);
    EXPECT_EQ(Plays("error"), 2u);
}

TEST_F(ScannerTest, TheCustomerIsFoundByNameButOnlyItsOwnRecordIsAccepted) {
    // Same name as the shared apple but a different record.
    ItemRef otherApple = Item("Apple", 12);
    MakeCustomer({0, 0}, {{apple, 1}}, "First");
    MakeCustomer({5, 0}, {{otherApple, 1}}, "Second");
    auto& product = Product(otherApple, {50, 50});
    Scan(product);
    // The name search stops at First, whose order holds the other record, so the scan is refused
    // even though Second ordered exactly this one.
    EXPECT_TRUE(log.Has(kWrongCustomer));
    EXPECT_FALSE(ItemOf(product).isScanned);
    EXPECT_EQ(Plays("error"), 1u);
}

// With no record there is nothing to search by, so the scan ends as a refusal with a single error
// beep.
TEST_F(ScannerTest, AProductWithoutRecordIsRefusedWithBothLogs) {
    auto& product = Product(nullptr, {50, 50});
    Scan(product);
    EXPECT_TRUE(log.Has("[BarcodeScanner] Taranan item veya itemName boþ. Müþteri eþleþtirme iptal."));
    EXPECT_TRUE(log.Has(kNoCustomer));
    EXPECT_EQ(Plays("error"), 1u);
}

TEST_F(ScannerTest, ObjectsWithoutAProductAreIgnoredSilently) {
    auto& thing = world.Create("Thing");
    thing.Add<engine::BoxCollider>();
    size_t before = log.Sink().Size();
    // The collider's entity has no item component, so the scanner leaves before logging or playing
    // anything.
    scanner->OnTriggerEnter(*thing.Get<engine::Collider>());
    EXPECT_EQ(log.Sink().Size(), before);
    EXPECT_TRUE(Audio().Plays().empty());
}

TEST_F(ScannerTest, ANewFlashTakesOverAndTheLightGoesOffAfterTheLastOne) {
    MakeCustomer({0, 0}, {{apple, 1}, {milk, 1}});
    auto& first = Product(apple, {50, 50});
    auto& second = Product(milk, {50, 50});
    scanner->flashDuration = 0.125f;
    // Half the flash duration: flashes start at 0 and 0.0625 s, the first would end at 0.125 s and
    // the second ends at 0.1875 s.
    const float step = 0.0625f;
    Scan(first);
    Frames(1, step);
    Scan(second);
    Frames(1, step);  // the first flash would end here
    EXPECT_TRUE(light->ActiveSelf());
    Frames(1, step);  // the second one ends
    EXPECT_FALSE(light->ActiveSelf());
    EXPECT_FALSE(scanner->Flashing());
}

TEST_F(ScannerTest, PassingAProductOverTheScannersTriggerScansIt) {
    MakeCustomer({0, 0}, {{apple, 1}});
    auto& product = Product(apple, {50, 50});
    // Lets the product settle outside the trigger first, so the move below counts as a new
    // contact.
    Frames(2);
    product.SetPosition({20, 0, 0});
    // Physics has to report the contact here, since Scan is not called.
    Frames(3);
    EXPECT_TRUE(ItemOf(product).isScanned);
}

}  // namespace
}  // namespace counter_test
