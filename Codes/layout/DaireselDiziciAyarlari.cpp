// Names of the layout shapes, for the overlay and the logs.
#include "Codes/layout/DaireselDiziciAyarlari.h"

const char* SekilTuruName(SekilTuru s) {
    switch (s) {
        case SekilTuru::Daire: return "Daire";
        case SekilTuru::Kup: return "Kup";
        case SekilTuru::Piramit: return "Piramit";
        case SekilTuru::Koni: return "Koni";
        case SekilTuru::IciBosPiramit: return "IciBosPiramit";
        case SekilTuru::UcgenPiramit: return "UcgenPiramit";
    }
    return "?";
}
