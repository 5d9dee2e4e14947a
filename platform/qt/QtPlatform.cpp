// Qt-side platform services.
