#include "korvix/app/forms.h"

TForm1* Form1 = nullptr;
TForm2* Form2 = nullptr;
TForm3* Form3 = nullptr;
TForm4* Form4 = nullptr;
TForm5* Form5 = nullptr;
TForm6* Form6 = nullptr;
TForm7* Form7 = nullptr;
TForm8* Form8 = nullptr;

namespace {

// A tool window owned by the main window: a top-level window of its own (hidden until its menu
// item shows it) that is deleted with the main window.
template <class Form>
Form* CreateToolWindow(TForm1* owner) {
    auto* form = new Form(owner);
    form->setWindowFlag(Qt::Window, true);
    form->hide();
    return form;
}

}  // namespace

std::unique_ptr<TForm1> CreateForms() {
    auto main = std::make_unique<TForm1>();
    Form1 = main.get();
    Form2 = CreateToolWindow<TForm2>(Form1);
    Form3 = CreateToolWindow<TForm3>(Form1);
    Form4 = CreateToolWindow<TForm4>(Form1);
    Form5 = CreateToolWindow<TForm5>(Form1);
    Form6 = CreateToolWindow<TForm6>(Form1);
    Form7 = CreateToolWindow<TForm7>(Form1);
    Form8 = CreateToolWindow<TForm8>(Form1);
    return main;
}

void ClearForms() {
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
    Form4 = nullptr;
    Form5 = nullptr;
    Form6 = nullptr;
    Form7 = nullptr;
    Form8 = nullptr;
}
